// The explorer page's speed in headless Chromium (Debian's), opened from
// disk: the page ready (module compiled, first map drawn) and a new sender's
// map, as medians with their range; and the page's size.
//
//   node bench/explorer_speed.mjs [PAGE] [LOADS] [SENDERS]
//
// playwright-core comes from tests/explorer (make test-explorer installs it).
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'tests/explorer/package.json'));
const {chromium} = require('playwright-core');

const page = path.resolve(process.argv[2] ?? path.join(root, 'build/explorer/zarn-exchange-explorer.html'));
const loads = Number(process.argv[3] ?? 15);
const senders = Number(process.argv[4] ?? 60);

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  const ms = (value) => value.toFixed(1);
  return `${ms(median)} ms (${ms(sorted[0])} .. ${ms(sorted[sorted.length - 1])}), ${values.length} runs`;
}

const browser = await chromium.launch({executablePath: process.env.ZARN_EXCHANGE_CHROMIUM ?? '/usr/bin/chromium',
                                       args: ['--no-sandbox']});
const tab = await browser.newPage({viewport: {width: 1500, height: 1000}});
const url = `${pathToFileURL(page).href}#sender=90&count=53&metric=sender-delay`;

// Ready: from the start of navigation to the page's mark after its first map.
const ready = [];
for (let i = 0; i < loads; ++i) {
  await tab.goto(url);
  await tab.reload();
  await tab.waitForSelector('html[data-ready=true]');
  ready.push(await tab.evaluate(() => performance.getEntriesByName('explorer-ready')[0].startTime));
}

// A new sender: from the change of address to the frame after it, so that
// style, layout and paint are in; and the script's part alone (the module's
// map and the chip's picture changed to it).
const frame = [];
const script = [];
for (let i = 0; i < senders; ++i) {
  const sender = (i * 97 + 13) % 1472;
  const [total, own] = await tab.evaluate((next) => new Promise((resolve) => {
    performance.clearMeasures('explorer-map');
    const start = performance.now();
    location.hash = `#sender=${next}&count=53&metric=sender-delay`;
    requestAnimationFrame(() => setTimeout(() => {
      resolve([performance.now() - start, performance.getEntriesByName('explorer-map')[0].duration]);
    }));
  }), sender);
  frame.push(total);
  script.push(own);
}
// The same wait for the next frame with nothing to draw: what of the figure
// above is the frame's turn coming round rather than the map's work.
const idle = [];
for (let i = 0; i < senders; ++i) {
  idle.push(await tab.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
  })));
}
await browser.close();

console.log(`page: ${page}`);
console.log(`size: ${fs.statSync(page).size} bytes`);
console.log(`ready (module compiled, first map drawn): ${summary(ready)}`);
console.log(`new sender, to the next frame: ${summary(frame)}`);
console.log(`new sender, the script's part (module's map, the picture changed): ${summary(script)}`);
console.log(`nothing new, to the next frame: ${summary(idle)}`);
