// The explorer page's speed in headless Chromium (Debian's), opened from
// disk: the page ready (module compiled, first map drawn) and a new sender's
// map, as medians with their range; and the page's size. Given two pages or
// more (a commit's page beside another's), each opens in a tab of its own in
// the same browser, and every round measures each in turn, the first of the
// round taking turns, so that all meet the same load.
//
//   node bench/explorer_speed.mjs [PAGE...] [LOADS] [SENDERS] [--out=FILE]
//
// --out=FILE also writes every run's times, in ms, as JSON: one object per
// page, {page, ready, frame, script, idle} (bench/run.sh reads it).
// playwright-core comes from tests/explorer (make test-explorer installs it).
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'tests/explorer/package.json'));
const {chromium} = require('playwright-core');

const options = process.argv.slice(2).filter((arg) => arg.startsWith('--'));
const out = options.find((option) => option.startsWith('--out='))?.slice('--out='.length);
const args = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const numbers = args.filter((arg) => /^\d+$/.test(arg)).map(Number);
const given = args.filter((arg) => !/^\d+$/.test(arg));
const pages = (given.length ? given : [path.join(root, 'build/explorer/zarn-exchange-explorer.html')])
  .map((page) => path.resolve(page));
const loads = numbers[0] ?? 15;
const senders = numbers[1] ?? 60;

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  const ms = (value) => value.toFixed(1);
  return `${ms(median)} ms (${ms(sorted[0])} .. ${ms(sorted[sorted.length - 1])}), ${values.length} runs`;
}

const browser = await chromium.launch({executablePath: process.env.ZARN_EXCHANGE_CHROMIUM ?? '/usr/bin/chromium',
                                       args: ['--no-sandbox']});
const runs = [];
for (const page of pages) {
  runs.push({page, tab: await browser.newPage({viewport: {width: 1500, height: 1000}}),
             ready: [], frame: [], script: [], idle: []});
}
// Round i measures every page, starting from page i (mod their number).
async function inTurn(round, measure) {
  for (let k = 0; k < runs.length; ++k) {
    const run = runs[(round + k) % runs.length];
    await run.tab.bringToFront();
    await measure(run);
  }
}

// Ready: from the start of navigation to the page's mark after its first map.
for (let i = 0; i < loads; ++i) {
  await inTurn(i, async (run) => {
    await run.tab.goto(`${pathToFileURL(run.page).href}#sender=90&count=53&metric=sender-delay`);
    await run.tab.reload();
    await run.tab.waitForSelector('html[data-ready=true]');
    run.ready.push(await run.tab.evaluate(() => performance.getEntriesByName('explorer-ready')[0].startTime));
  });
}

// A new sender: from the change of address to the frame after it, so that
// style, layout and paint are in; and the script's part alone (the module's
// map and the chip's picture changed to it). Each page gets the same senders.
for (let i = 0; i < senders; ++i) {
  const sender = (i * 97 + 13) % 1472;
  await inTurn(i, async (run) => {
    const [total, own] = await run.tab.evaluate((next) => new Promise((resolve) => {
      performance.clearMeasures('explorer-map');
      const start = performance.now();
      location.hash = `#sender=${next}&count=53&metric=sender-delay`;
      requestAnimationFrame(() => setTimeout(() => {
        resolve([performance.now() - start, performance.getEntriesByName('explorer-map')[0].duration]);
      }));
    }), sender);
    run.frame.push(total);
    run.script.push(own);
  });
}
// The same wait for the next frame with nothing to draw: what of the figure
// above is the frame's turn coming round rather than the map's work.
for (let i = 0; i < senders; ++i) {
  await inTurn(i, async (run) => {
    run.idle.push(await run.tab.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
    })));
  });
}
await browser.close();

if (out) {
  fs.writeFileSync(out, JSON.stringify(runs.map(({page, ready, frame, script, idle}) =>
    ({page, ready, frame, script, idle}))));
}

for (const run of runs) {
  console.log(`page: ${run.page}`);
  console.log(`size: ${fs.statSync(run.page).size} bytes`);
  console.log(`ready (module compiled, first map drawn): ${summary(run.ready)}`);
  console.log(`new sender, to the next frame: ${summary(run.frame)}`);
  console.log(`new sender, the script's part (module's map, the picture changed): ${summary(run.script)}`);
  console.log(`nothing new, to the next frame: ${summary(run.idle)}`);
}
