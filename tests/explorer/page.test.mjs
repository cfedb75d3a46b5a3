// The built page in Debian's Chromium, opened from disk: what it shows is
// what the tool prints, its controls and the address work, and it asks the
// network for nothing.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {chromium} from 'playwright-core';

import {messageOf, PAGE, runTool, TOOL} from './support.mjs';

const CHROMIUM = process.env.ZARN_EXCHANGE_CHROMIUM ?? '/usr/bin/chromium';
const REPORT = process.env.ZARN_EXCHANGE_REPORT ?? path.resolve(path.dirname(PAGE), '../release/examples/mixed_timing');
const SCREENSHOT = process.env.ZARN_EXCHANGE_SCREENSHOT ?? path.join(path.dirname(PAGE), 'zarn-exchange-explorer.png');
const PAGE_URL = pathToFileURL(PAGE).href;

let browser;
let page;
const requests = [];

before(async () => {
  browser = await chromium.launch({executablePath: CHROMIUM, args: ['--no-sandbox']});
  const context = await browser.newContext({viewport: {width: 1500, height: 1000}});
  // What the copy buttons hand to the clipboard.
  await context.addInitScript(() => {
    window.copied = [];
    Object.defineProperty(navigator, 'clipboard', {value: {writeText: async (text) => { window.copied.push(text); }}});
  });
  context.on('request', (request) => requests.push(request.url()));
  page = await context.newPage();
});

after(async () => {
  await browser?.close();
});

// Opens a view by its address, as a link would, in a page loaded afresh
// (going to another address of the same page only changes its hash).
async function open(hash) {
  await page.goto(`${PAGE_URL}#${hash}`);
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
}

const textOf = (selector) => page.locator(selector).evaluate((node) => node.textContent);
const hashOf = () => page.evaluate(() => location.hash);

// Waits for the frame after the one due: a new picture's canvases are
// painted once it is laid out.
const painted = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));

// What the chip's canvases hold, a hash of each one's pixels.
const paintOf = () => page.evaluate(() => [...document.querySelectorAll('#chip canvas')].map((canvas) => {
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0;
  for (const byte of pixels) hash = (Math.imul(hash, 31) + byte) | 0;
  return `${canvas.width}x${canvas.height}:${hash}`;
}));

// A control or a click writes the address at once; the page draws the view
// it names when the browser reports the change, a moment later. Waits for
// that view, then checks the address.
async function expectView(hash) {
  await page.waitForFunction((h) => document.documentElement.dataset.shown === h, hash)
    .catch(() => {});
  assert.equal(await page.evaluate(() => document.documentElement.dataset.shown), hash);
  assert.equal(await hashOf(), hash);
}

test('the report\'s eight pairs: #plan-line is the report\'s line', async () => {
  const lines = execFileSync(REPORT, {encoding: 'utf8'}).split('\n').filter(Boolean);
  assert.equal(lines.length, 8);
  for (const line of lines) {
    const [, sender, receiver] = line.match(/^(\d+)\(\d+\)->(\d+)\(\d+\) /);
    await open(`sender=${sender}&receiver=${receiver}&count=53&metric=sender-delay`);
    assert.equal(await textOf('#plan-line'), `${line}\n`);
  }
});

test('every cell\'s data-value is map --format json\'s value, for two senders and every metric', async () => {
  await open('sender=0');
  const metrics = await page.locator('#metric option').evaluateAll((options) => options.map((o) => o.value));
  assert.deepEqual(metrics, ['sender-delay', 'mux-time', 'direction', 'displacement', 'logical', 'physical']);
  for (const sender of [0, 1000]) {
    for (const metric of metrics) {
      await open(`sender=${sender}&count=53&metric=${metric}`);
      // The tool refuses --from with a metric of the tile alone.
      const transfer = !['logical', 'physical'].includes(metric);
      const origin = transfer ? ['--from', String(sender)] : [];
      const {stdout} = await runTool(['map', ...origin, '--metric', metric, '--format', 'json']);
      const records = stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      const cells = await page.locator('#chip g.tile').evaluateAll((groups) =>
        groups.map((g) => [Number(g.dataset.logical), Number(g.dataset.physical), g.dataset.value]));
      assert.equal(cells.length, records.length, `${metric} from ${sender}: one cell per tile`);
      for (const [logical, physical, value] of cells) {
        const record = records[logical];
        const valueKeys = Object.keys(record).filter((key) => !['logical', 'physical', 'row', 'position'].includes(key));
        const expected = 'error' in record ? record.error : record[valueKeys[0] ?? metric];
        assert.equal(physical, record.physical, `${metric} from ${sender}, logical ${logical}`);
        assert.equal(value, String(expected), `${metric} from ${sender}, logical ${logical}`);
      }
    }
  }
});

// A new map changes the chip's picture in place when it can: the result must
// be the picture the page draws afresh for the same view, every cell's
// element and attribute, the title and the legend included, and the paint
// of its cells on the canvases, pixel for pixel.
const CHANGES = [
  {from: 'sender=90&count=53&metric=sender-delay', to: 'sender=1000&count=53&metric=sender-delay', inPlace: true},
  {from: 'sender=0&count=4148&metric=direction', to: 'sender=1000&count=4148&metric=direction', inPlace: true},
  {from: 'sender=700&count=53&metric=mux-time', to: 'sender=700&count=1&metric=mux-time', inPlace: true},  // the title alone
  {from: 'sender=3&count=0&metric=displacement', to: 'sender=1472&count=53&metric=displacement', inPlace: true},
  {from: 'sender=5&count=53&metric=sender-delay', to: 'sender=1472&count=53&metric=sender-delay', inPlace: false},
  {from: 'sender=1472&count=53&metric=mux-time', to: 'sender=5&count=53&metric=mux-time', inPlace: false},
  {from: 'sender=5&count=53&metric=sender-delay', to: 'sender=5&count=53&metric=displacement', inPlace: false},
];

describe('a new map changes the picture into the one drawn afresh', () => {
  for (const {from, to, inPlace} of CHANGES) {
    test(`${from} -> ${to}`, async () => {
      await open(from);
      await page.evaluate(() => { window.keptCells = [...document.querySelectorAll('#chip g.tile, #chip g.empty')]; });
      await page.evaluate((hash) => { location.hash = hash; }, `#${to}`);
      await expectView(`#${to}`);
      await painted();
      const changedPaint = await paintOf();
      const changed = await page.evaluate(() => ({
        markup: document.getElementById('chip').innerHTML,
        foreign: [...document.querySelectorAll('#chip svg *')]
          .filter((node) => node.namespaceURI !== 'http://www.w3.org/2000/svg').length,
        kept: window.keptCells.filter((cell) => cell.isConnected).length,
        cells: window.keptCells.length,
      }));
      await open(to);
      await painted();
      assert.deepEqual(changedPaint, await paintOf(), 'the changed picture is painted as the one drawn afresh');
      const fresh = await page.locator('#chip').evaluate((chip) => chip.innerHTML);
      assert.equal(changed.foreign, 0, 'every element of the picture is SVG');
      let at = 0;  // the first difference and what follows, rather than two whole pictures
      while (at < fresh.length && changed.markup[at] === fresh[at]) ++at;
      assert.equal(changed.markup.slice(at - 100, at + 200), fresh.slice(at - 100, at + 200),
                   'the changed picture is the one drawn afresh');
      assert.equal(changed.markup.length, fresh.length);
      if (inPlace) {
        assert.ok(changed.kept >= changed.cells - 2, `${changed.kept} of ${changed.cells} cells kept`);
      } else {
        assert.equal(changed.kept, 0);
      }
    });
  }
});

// The picture saved as SVG is the module's: `map --format svg`'s, with each
// cell's data attributes, as the page drew it when the picture was all SVG;
// and the chip's canvases paint what it says: each cell's fill, and its
// number in its ink. Views drawn afresh and changed in place, a refused map
// (the tiles alone) and a metric of the tile alone.
const SAVED = [
  {hash: 'sender=90&receiver=136&count=53&metric=sender-delay',
   tool: ['--from', '90', '--count', '53', '--metric', 'sender-delay']},
  {from: 'sender=0&count=4148&metric=direction', hash: 'sender=700&count=4148&metric=direction',
   tool: ['--from', '700', '--count', '4148', '--metric', 'direction']},
  {from: 'sender=5&count=53&metric=mux-time', hash: 'sender=1000&receiver=5&count=53&metric=mux-time',
   tool: ['--from', '1000', '--count', '53', '--metric', 'mux-time']},
  {hash: 'sender=5&count=0&metric=displacement', tool: ['--metric', 'logical']},
  {hash: 'sender=3&count=53&metric=physical', tool: ['--metric', 'physical']},
];

// Each of `svg`'s cells against the chip: its data attributes, the fill
// under it on the lower canvas, and on the upper one its number's most
// opaque pixel in its ink (nothing where it has no number). The cells that
// differ, at most five.
const paintedAsSaved = (svg) => page.evaluate((markup) => {
  const saved = new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;
  const [below, above] = [...document.querySelectorAll('#chip canvas')].map((canvas) =>
    ({width: canvas.width, data: canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data}));
  const sx = below.width / saved.viewBox.baseVal.width;
  const sy = below.data.length / 4 / below.width / saved.viewBox.baseVal.height;
  const rgb = (colour) => colour.length === 4 ? [1, 2, 3].map((i) => parseInt(colour[i] + colour[i], 16))
    : [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  const chip = [...document.querySelectorAll('#chip g.tile, #chip g.empty')];
  const faults = [];
  [...saved.querySelectorAll(':scope > g.tile, :scope > g.empty')].forEach((cell, i) => {
    const rect = cell.querySelector('rect');
    const [x, y, w, h] = ['x', 'y', 'width', 'height'].map((name) => Number(rect.getAttribute(name)));
    const at = (px, py) => (Math.floor(py * sy) * below.width + Math.floor(px * sx)) * 4;
    const data = (g) => ['logical', 'physical', 'value'].map((name) => g.dataset[name] ?? g.getAttribute(`data-${name}`));
    if (JSON.stringify(data(cell)) !== JSON.stringify(data(chip[i]))) faults.push(`cell ${i}: data ${data(chip[i])}`);
    const fill = [...below.data.slice(at(x + 4, y + h / 2), at(x + 4, y + h / 2) + 3)];
    if (JSON.stringify(fill) !== JSON.stringify(rgb(rect.getAttribute('fill')))) faults.push(`cell ${i}: fill ${fill}`);
    let most = [0, 0, 0, 0];
    for (let py = y; py < y + h; py += 1 / sy) {
      for (let px = x; px < x + w; px += 1 / sx) {
        const pixel = above.data.slice(at(px, py), at(px, py) + 4);
        if (pixel[3] > most[3]) most = [...pixel];
      }
    }
    const number = cell.querySelector('text');
    const ink = number && rgb(number.getAttribute('fill'));
    if (number ? most[3] < 128 || most.slice(0, 3).some((c, k) => Math.abs(c - ink[k]) > 16) : most[3] !== 0) {
      faults.push(`cell ${i}: number's pixel ${most}`);
    }
  });
  return {cells: chip.length, faults: faults.slice(0, 5)};
}, svg);

describe('the picture saved as SVG is map --format svg\'s, and the canvases paint it', () => {
  for (const {from, hash, tool} of SAVED) {
    test(from ? `${from} -> ${hash}` : hash, async () => {
      await open(from ?? hash);
      if (from) {
        await page.evaluate((h) => { location.hash = h; }, `#${hash}`);
        await expectView(`#${hash}`);
      }
      await painted();
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-svg')]);
      const saved = fs.readFileSync(await download.path(), 'utf8');
      const {stdout} = await runTool(['map', ...tool, '--format', 'svg']);
      assert.equal(saved.replace(/ data-(logical|physical|value)="[^"]*"/g, ''), stdout);
      const {cells, faults} = await paintedAsSaved(saved);
      assert.equal(cells, 1472);
      assert.deepEqual(faults, []);
    });
  }

  test('with two device pixels to a CSS pixel, the canvases have a pixel for each', async () => {
    const sharp = await browser.newPage({viewport: {width: 1500, height: 1000}, deviceScaleFactor: 2});
    try {
      await sharp.goto(`${PAGE_URL}#sender=90&count=53&metric=sender-delay`);
      await sharp.waitForSelector('html[data-ready=true]');
      await sharp.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
      const sizes = await sharp.evaluate(() => [...document.querySelectorAll('#chip canvas')].map((canvas) => {
        const box = canvas.getBoundingClientRect();
        return [canvas.width, canvas.height, Math.round(box.width * 2), Math.round(box.height * 2)];
      }));
      assert.equal(sizes.length, 2);
      for (const [width, height, cssWidth, cssHeight] of sizes) assert.deepEqual([width, height], [cssWidth, cssHeight]);
    } finally {
      await sharp.close();
    }
  });

  test('a hovered cell has its hover text as its title, as the saved picture has it', async () => {
    await open('sender=90&count=53&metric=sender-delay');
    await page.evaluate(() => { location.hash = '#sender=91&count=53&metric=sender-delay'; });
    await expectView('#sender=91&count=53&metric=sender-delay');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-svg')]);
    const saved = fs.readFileSync(await download.path(), 'utf8');
    const titleIn = (physical) => saved.match(new RegExp(`data-physical="${physical}"[^>]*><title>([^<]*)</title>`))[1];
    const titles = () => page.locator('#chip g > title').evaluateAll((all) =>
      all.map((title) => [title.parentNode.dataset.physical, title.textContent]));
    await page.hover('#chip g[data-physical="1"]');  // logical 90
    assert.deepEqual(await titles(), [['1', titleIn(1)]]);
    await page.hover('#chip g[data-physical="780"]');
    assert.deepEqual(await titles(), [['780', titleIn(780)]]);
    await page.mouse.move(0, 0);
  });
});

// Requests, refusals among them. A refused map (count, or a sender outside
// the topology) is what the message says; else a refused plan.
const REQUESTS = [
  {sender: 90, receiver: 136, count: 53},
  {sender: 0, receiver: 1, count: 1},
  {sender: 1471, receiver: 0, count: 4148},
  {sender: 700, receiver: 3, count: 64},
  {sender: 3, receiver: 700, count: 65},
  {sender: 5, receiver: 5, count: 53, refused: 'plan'},
  {sender: 0, receiver: 1472, count: 53, refused: 'plan'},
  {sender: 1472, receiver: 0, count: 53, refused: 'map'},
  {sender: 0, receiver: 1, count: 0, refused: 'map'},
  {sender: 0, receiver: 1, count: 4149, refused: 'map'},
];

describe('a table of requests: the page shows what plan, plan --explain and map print', () => {
  for (const request of REQUESTS) {
    const {sender, receiver, count} = request;
    test(`${sender} -> ${receiver}, ${count} words`, async () => {
      await open(`sender=${sender}&receiver=${receiver}&count=${count}&metric=sender-delay`);
      const args = [String(sender), String(receiver), String(count)];
      const explained = await runTool(['plan', ...args, '--explain']);
      assert.equal(await textOf('#explanation'), explained.stdout);
      const planned = await runTool(['plan', ...args]);
      assert.equal(await textOf('#plan-line'), planned.stdout);
      assert.equal(planned.status === 0, request.refused === undefined);
      let message = '';
      if (request.refused === 'plan') {
        message = messageOf(planned.stderr);  // a refusal is not the command's own message
      } else if (request.refused === 'map') {
        const mapped = await runTool(['map', '--from', String(sender), '--count', String(count)]);
        message = messageOf(mapped.stderr, 'map');
        // The tiles stay, numbered, for another sender to be picked.
        const cells = await page.locator('#chip g.tile').evaluateAll((groups) =>
          groups.map((g) => g.dataset.logical === g.dataset.value));
        assert.equal(cells.length, 1472);
        assert.ok(cells.every(Boolean));
      }
      assert.equal(await textOf('#message'), message);
      if (!request.refused) {
        const decoded = execFileSync(TOOL, ['decode'],
                                     {input: planned.stdout, encoding: 'utf8'});
        assert.equal(await textOf('#decoded'), decoded);
      }
    });
  }
});

describe('topology files: the tool\'s reader, its messages, and the page stays on what it had', () => {
  let directory;
  before(() => { directory = fs.mkdtempSync(path.join(os.tmpdir(), 'explorer-topology-')); });
  after(() => fs.rmSync(directory, {recursive: true, force: true}));

  const write = (name, contents) => {
    fs.writeFileSync(path.join(directory, name), contents);
    return path.join(directory, name);
  };

  // The chip's cells, [logical, data-value] in logical order, and the same
  // of `map --from 1` on `topology` (none: K410).
  const cellValues = async () => (await page.locator('#chip g.tile').evaluateAll((groups) =>
    groups.map((g) => [Number(g.dataset.logical), g.dataset.value]))).sort((a, b) => a[0] - b[0]);
  const mapValues = async (topology) => {
    const chosen = topology ? ['--topology', topology] : [];
    const {stdout} = await runTool(['map', '--from', '1', ...chosen, '--format', 'json'], {cwd: directory});
    return stdout.split('\n').filter(Boolean).map((line) => {
      const record = JSON.parse(line);
      return [record.logical, String(record.error ?? record.sender_delay)];
    });
  };

  test('a good file: its plans and its name; K410 again: its own map', async () => {
    await open('sender=1&receiver=2&count=53&metric=sender-delay');
    const file = write('four.txt', '# four tiles\n1440 0\n3 700\n');
    await page.setInputFiles('#topology-file', file);
    await page.waitForFunction(() => document.getElementById('topology-name').textContent === 'four.txt');
    assert.equal(await textOf('#topology-tiles'), '4');
    const planned = await runTool(['plan', '1', '2', '53', '--topology', 'four.txt'], {cwd: directory});
    assert.equal(await textOf('#plan-line'), planned.stdout);
    assert.deepEqual(await cellValues(), await mapValues('four.txt'));
    await page.click('#use-k410');
    await page.waitForFunction(() => document.getElementById('topology-name').textContent === 'K410');
    assert.equal(await textOf('#plan-line'), (await runTool(['plan', '1', '2', '53'])).stdout);
    assert.match(await textOf('#chip svg > title'), /, K410 topology$/);
    assert.deepEqual(await cellValues(), await mapValues(null));
  });

  test('a file\'s view names it in the address; a link to it waits for the file', async () => {
    const file = write('four.txt', '1440 0\n3 700\n');
    const onFile = 'sender=1&receiver=2&count=53&metric=sender-delay&topology=four.txt';
    const planned = await runTool(['plan', '1', '2', '53', '--topology', 'four.txt'], {cwd: directory});
    await open('sender=1&receiver=2&count=53&metric=sender-delay');
    await page.setInputFiles('#topology-file', file);
    await expectView(`#${onFile}`);
    await page.click('#use-k410');
    await expectView('#sender=1&receiver=2&count=53&metric=sender-delay');
    await page.goBack();  // the file again, from the page's memory
    await expectView(`#${onFile}`);
    assert.equal(await textOf('#topology-name'), 'four.txt');
    assert.equal(await textOf('#plan-line'), planned.stdout);
    await page.goBack();  // the view before the file: K410's
    await expectView('#sender=1&receiver=2&count=53&metric=sender-delay');
    assert.match(await textOf('#chip svg > title'), /, K410 topology$/);
    // Opened afresh, the page has no file: it says so and plans nothing on K410.
    await open(onFile);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.refused), `#${onFile}`);
    assert.equal(await textOf('#plan-line'), '');
    assert.match(await textOf('#message'), /^this view is of the topology file "four\.txt", which the page has not opened/);
    await page.click('#use-k410');  // the same view on K410
    await expectView('#sender=1&receiver=2&count=53&metric=sender-delay');
    assert.equal(await textOf('#plan-line'), (await runTool(['plan', '1', '2', '53'])).stdout);
    await page.goBack();
    await page.waitForFunction((h) => document.documentElement.dataset.refused === h, `#${onFile}`);
    await page.setInputFiles('#topology-file', file);
    await expectView(`#${onFile}`);
    assert.equal(await textOf('#plan-line'), planned.stdout);
    assert.equal(await textOf('#message'), '');
  });

  const BAD_FILES = [
    {name: 'letters.txt', contents: '0 1\n2 12a\n'},
    {name: 'twice.txt', contents: '0\n5\n# again\n0\n'},
    {name: 'beyond.txt', contents: '0 1\n4000\n'},
    {name: 'empty.txt', contents: '# nothing\n'},
  ];
  for (const {name, contents} of BAD_FILES) {
    test(`${name}: #message is the tool's message`, async () => {
      await open('sender=90&receiver=136&count=53&metric=sender-delay');
      const lineBefore = await textOf('#plan-line');
      write(name, contents);
      await page.setInputFiles('#topology-file', path.join(directory, name));
      await page.waitForFunction(() => document.getElementById('message').textContent !== '');
      const mapped = await runTool(['map', '--from', '90', '--topology', name], {cwd: directory});
      assert.equal(mapped.status, 2);
      assert.equal(await textOf('#message'), messageOf(mapped.stderr, 'map'));
      assert.equal(await textOf('#topology-name'), 'K410');
      assert.equal(await textOf('#topology-tiles'), '1472');
      assert.equal(await textOf('#plan-line'), lineBefore);
    });
  }
});

// Values the tool does not read, in the address or typed into a box: the
// page says what the tool says of the same value, and draws no other view
// in the address's name.
const GOOD_VIEW = 'sender=90&receiver=136&count=53&metric=sender-delay';
const REFUSED_ADDRESSES = [
  {hash: 'sender=0&receiver=1&count=4294967296', tool: ['plan', '0', '1', '4294967296']},
  {hash: 'sender=65536&receiver=1&count=53', tool: ['plan', '65536', '1', '53']},
  {hash: 'sender=0&receiver=1&count=abc', tool: ['plan', '0', '1', 'abc']},
  {hash: 'sender=0&receiver=1&count=1e3', tool: ['plan', '0', '1', '1e3']},
  {hash: 'sender=0&receiver=1&count=53.9', tool: ['plan', '0', '1', '53.9']},
  {hash: 'sender=-1&receiver=1&count=53', tool: ['plan', '-1', '1', '53']},
  {hash: 'sender=0x10&receiver=1&count=53', tool: ['plan', '0x10', '1', '53']},
  {hash: 'sender=0&receiver=&count=53', tool: ['plan', '0', '', '53']},
  {hash: 'sender=0&receiver=1&count=53&metric=bogus', tool: ['map', '--metric', 'bogus']},
  {hash: 'sender=0&receiver=1&count=53&metric=sender_delay', tool: ['map', '--metric', 'sender_delay']},
];

describe('an address with a value the tool refuses: its message, and no view in its name', () => {
  for (const {hash, tool} of REFUSED_ADDRESSES) {
    test(hash, async () => {
      const expected = messageOf((await runTool(tool)).stderr, tool[0]);
      // Opened afresh: nothing drawn.
      await open(hash);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.refused), `#${hash}`);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.shown), undefined);
      assert.equal(await textOf('#message'), expected);
      assert.equal(await textOf('#plan-line'), '');
      // After a view: that view stays, and says it is the one drawn.
      await open(GOOD_VIEW);
      const line = await textOf('#plan-line');
      await page.evaluate((h) => { location.hash = h; }, `#${hash}`);
      await page.waitForFunction((h) => document.documentElement.dataset.refused === h, `#${hash}`);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.shown), `#${GOOD_VIEW}`);
      assert.equal(await textOf('#message'), expected);
      assert.equal(await textOf('#plan-line'), line);
    });
  }

  test('a metric in another case is the metric, as map --metric takes it', async () => {
    await open('sender=90&receiver=136&count=53&metric=Mux-Time');
    await expectView('#sender=90&receiver=136&count=53&metric=Mux-Time');
    assert.match(await textOf('#chip svg > title'), /^mux time of 53-word transfers from logical tile 90 /);
  });
});

const REFUSED_TYPING = [
  {box: 'count', typed: '1e2'},
  {box: 'count', typed: '4294967296'},
  {box: 'count', typed: '-3'},
  {box: 'count', typed: '53.5'},
  {box: 'count', typed: ''},
  {box: 'sender', typed: '0x10'},
  {box: 'sender', typed: '65536'},
];

describe('a value typed into a box that the tool refuses: its message, the view stays', () => {
  for (const {box, typed} of REFUSED_TYPING) {
    test(`${box} ${JSON.stringify(typed)}`, async () => {
      await open(GOOD_VIEW);
      const line = await textOf('#plan-line');
      const request = {sender: '90', receiver: '136', count: '53', [box]: typed};
      const planned = await runTool(['plan', request.sender, request.receiver, request.count]);
      await page.fill(`#${box}`, typed);
      await page.press(`#${box}`, 'Enter');
      await page.waitForFunction(() => document.getElementById('message').textContent !== '');
      assert.equal(await textOf('#message'), messageOf(planned.stderr, 'plan'));
      assert.equal(await page.getAttribute(`#${box}`, 'aria-invalid'), 'true');
      assert.equal(await hashOf(), `#${GOOD_VIEW}`);
      assert.equal(await textOf('#plan-line'), line);
      // The same box with a value the tool takes: its view, and no message.
      await page.fill(`#${box}`, box === 'count' ? '64' : '91');
      await page.press(`#${box}`, 'Enter');
      await expectView(box === 'count' ? '#sender=90&receiver=136&count=64&metric=sender-delay'
                                       : '#sender=91&receiver=136&count=53&metric=sender-delay');
      assert.equal(await textOf('#message'), '');
      assert.equal(await page.getAttribute(`#${box}`, 'aria-invalid'), null);
    });
  }
});

describe('clicks, keys and the address', () => {
  test('a click picks the receiver, Shift+click or the sender choice the sender', async () => {
    await open('sender=90&count=53&metric=sender-delay');
    assert.equal(await textOf('#plan-line'), '');
    await page.click('#chip g.tile[data-logical="136"]');
    await expectView('#sender=90&receiver=136&count=53&metric=sender-delay');
    assert.equal(await textOf('#plan-line'), (await runTool(['plan', '90', '136', '53'])).stdout);
    await page.click('#chip g.tile[data-logical="7"]', {modifiers: ['Shift']});
    await expectView('#sender=7&receiver=136&count=53&metric=sender-delay');
    assert.equal(await page.inputValue('#sender'), '7');
    await page.check('input[name=pick][value=sender]');
    await page.click('#chip g.tile[data-logical="8"]');
    await expectView('#sender=8&receiver=136&count=53&metric=sender-delay');
    await page.check('input[name=pick][value=receiver]');
  });

  test('arrows move the selection over the picture, Enter picks it', async () => {
    await open('sender=90&receiver=136&count=53&metric=sender-delay');
    const placeOf = (selector) => page.locator(selector).evaluate((g) => {
      const rect = g.querySelector('rect');
      return [Number(rect.getAttribute('x')), Number(rect.getAttribute('y'))];
    });
    const [x, y] = await placeOf('#chip g.receiver');
    await page.focus('#chip');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await placeOf('#chip g.cursor'), [x + 30, y]);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await placeOf('#chip g.cursor'), [x + 30, y - 44]);
    await page.keyboard.press('ArrowLeft');
    const picked = await page.locator('#chip g.cursor').getAttribute('data-logical');
    await page.keyboard.press('Enter');
    await expectView(`#sender=90&receiver=${picked}&count=53&metric=sender-delay`);
    assert.match(await textOf('#hover'), new RegExp(`^logical ${picked}, physical \\d+, row \\d+, position \\d+: `));
    await page.keyboard.press('Shift+Enter');
    await expectView(`#sender=${picked}&receiver=${picked}&count=53&metric=sender-delay`);
  });

  // Logical tile 0 is a number like any other, not "no tile".
  const PICK_ZERO = [
    {by: 'a click', pickZero: () => page.click('#chip g.tile[data-logical="0"]')},
    {by: 'Enter', pickZero: async () => {
      await page.focus('#chip');
      await page.keyboard.press('ArrowLeft');  // from 90 (physical 1) to physical 0
      assert.equal(await page.locator('#chip g.cursor').getAttribute('data-logical'), '0');
      await page.keyboard.press('Enter');
    }},
  ];
  for (const {by, pickZero} of PICK_ZERO) {
    test(`logical tile 0 picked as the receiver by ${by} shows its plan`, async () => {
      await open('sender=90&count=53&metric=sender-delay');
      await pickZero();
      await expectView('#sender=90&receiver=0&count=53&metric=sender-delay');
      assert.equal(await textOf('#plan-line'), (await runTool(['plan', '90', '0', '53'])).stdout);
      assert.equal(await page.locator('#chip g.receiver').getAttribute('data-logical'), '0');
    });
  }

  test('an arrow at the edge of the picture keeps the selection where it is', async () => {
    const errors = [];
    const onError = (error) => errors.push(error.message);
    page.on('pageerror', onError);
    try {
      await open('sender=90&receiver=136&count=53&metric=sender-delay');
      const cursorAt = () => page.evaluate(() => document.querySelector('#chip g.cursor')?.dataset.physical ?? null);
      await page.focus('#chip');
      await page.keyboard.press('ArrowDown');  // from the receiver, on the bottom row: nowhere to go
      assert.equal(await cursorAt(), null);
      const corners = {ArrowUp: '4', ArrowLeft: '0', ArrowDown: '1408', ArrowRight: '1471'};
      for (const [key, corner] of Object.entries(corners)) {
        for (let i = 0; i < 64; ++i) await page.keyboard.press(key);
        assert.equal(await cursorAt(), corner, `${key} to the edge`);
        await page.keyboard.press(key);
        assert.equal(await cursorAt(), corner, `${key} past the edge`);
      }
      assert.deepEqual(errors, []);
    } finally {
      page.off('pageerror', onError);
    }
  });

  test('the controls write the address, a link opens the view, Back goes to the one before', async () => {
    await open('sender=700&receiver=3&count=65&metric=mux-time');
    assert.equal(await page.inputValue('#sender'), '700');
    assert.equal(await page.inputValue('#count'), '65');
    assert.equal(await page.inputValue('#metric'), 'mux-time');
    assert.match(await textOf('#chip svg > title'), /^mux time of 65-word transfers from logical tile 700 /);
    await page.selectOption('#metric', 'direction');
    await expectView('#sender=700&receiver=3&count=65&metric=direction');
    await page.fill('#count', '4149');
    await page.press('#count', 'Enter');
    await expectView('#sender=700&receiver=3&count=4149&metric=direction');
    assert.match(await textOf('#message'), /^cannot plan transfers from 700 \(4149 words\): count 4149 is outside 1 to 4148/);
    await page.fill('#sender', '12');
    await page.press('#sender', 'Enter');
    await expectView('#sender=12&receiver=3&count=4149&metric=direction');
    await page.goBack();
    await expectView('#sender=700&receiver=3&count=4149&metric=direction');
    assert.equal(await page.inputValue('#sender'), '700');
    await page.goBack();
    await page.goBack();
    await expectView('#sender=700&receiver=3&count=65&metric=mux-time');
    assert.equal(await page.inputValue('#metric'), 'mux-time');
    assert.equal(await textOf('#message'), '');
    assert.match(await textOf('#chip svg > title'), /^mux time of 65-word transfers from logical tile 700 /);
  });

  test('the copy buttons give the plan line, its JSON and the command', async () => {
    await open('sender=90&receiver=136&count=53&metric=sender-delay');
    await page.click('#copy-line');
    await page.click('#copy-json');
    await page.click('#copy-command');
    const copied = await page.evaluate(() => window.copied);
    assert.deepEqual(copied, [(await runTool(['plan', '90', '136', '53'])).stdout,
                              (await runTool(['plan', '90', '136', '53', '--format', 'json'])).stdout,
                              'zarn-exchange plan 90 136 53']);
  });

  test('a typical view for the README', async () => {
    await open('sender=90&receiver=136&count=53&metric=sender-delay');
    await page.hover('#chip g.tile[data-logical="300"]');
    await page.screenshot({path: SCREENSHOT});
  });
});

// Rows pasted into the check box: the page answers what `check` answers to
// the same rows on its standard input, text, JSON, message and status, and
// marks the word that parts from the plan in the decoded rows.
const checkTool = (input, args = [], cwd = undefined) =>
  spawnSync(TOOL, ['check', ...args], {input, encoding: 'utf8', cwd});
// The tool's standard output, whatever its status (batch's refusals give 1).
const toolOutput = (args, input = undefined) => spawnSync(TOOL, args, {input, encoding: 'utf8'}).stdout;
const planLine = (...args) => toolOutput(['plan', ...args.map(String)]);

async function checkRows(input) {
  await page.fill('#check-input', input);
  await page.waitForSelector('#check-panel[data-checked=true]');
}

// The decoded rows the page shows for an answer: decode's text (headings and
// words, the plan's word under a marked one left out), the marked words and
// the plan's words shown.
const shownRows = (line) => page.locator(`#check-rows details[data-line="${line}"] pre`).evaluate((pre) => ({
  decoded: [...pre.childNodes].filter((node) => !(node.dataset && 'expected' in node.dataset))
    .map((node) => node.textContent).join(''),
  differs: [...pre.querySelectorAll('[data-differs]')].map((word) => [word.dataset.row, Number(word.dataset.index)]),
  expected: [...pre.querySelectorAll('[data-expected]')].map((word) => word.textContent),
}));

// The K410 plan line of 0 -> 1, 53 words, with sender word 1 (the start delay) one more.
const changedLine = () => planLine(0, 1, 53).replace('41800003, 40a0008b,', '41800003, 40a0008c,');
const bareRows = () => planLine(0, 1, 53).replace(/^\S+ /, '');

const CHECKS = [
  {name: 'agreeing rows: a plan line', input: () => planLine(0, 1, 53), status: 0, rows: {1: {differs: []}}},
  {name: 'agreeing rows: batch JSON and an explained plan',
   input: () => toolOutput(['batch', '--format', 'json'], '90 136 53\n700 3 4148\n') +
     toolOutput(['plan', '5', '9', '64', '--explain']),
   status: 0, rows: {1: {differs: []}, 2: {differs: []}, 3: {differs: []}}},
  {name: 'a changed word, marked with the word its plan has', input: changedLine, status: 1,
   rows: {1: {differs: [['sender', 1]], expected: () => toolOutput(['decode', '40a0008b'])}}},
  {name: 'a changed receiver word in decode\'s text',
   input: () => toolOutput(['decode'], planLine(0, 1, 53).replace('61980000', '61980008')), status: 1,
   rows: {1: {differs: [['receiver', 3]], expected: () => toolOutput(['decode', '61980000'])}}},
  {name: 'a refusal as the planner refuses it', input: () => toolOutput(['batch'], '5 5 53\n0 1 0\n'), status: 0},
  {name: 'a refusal the planner does not give', input: () => '0->1 error=DuplicateTile\n', status: 1},
  {name: 'bare rows identified', input: bareRows, status: 0, rows: {1: {differs: []}}},
  {name: 'bare rows of no pair, the malformed word marked',
   input: () => bareRows().replace('43a00000, 00000000', '43a00000, 00000001'), status: 1,
   rows: {1: {differs: [['sender', 4]]}}},
  {name: 'input that is not a plan', input: () => 'hello\n', status: 2},
  {name: 'a plan line, then input that is not a plan', input: () => `${planLine(0, 1, 53)}0(0)->1(2) sender=[\n`, status: 2,
   rows: {1: {differs: []}}},
  {name: 'nothing to check', input: () => '# only a comment\n', status: 2},
];

describe('check: pasted rows answered as the tool answers them', () => {
  for (const {name, input, status, rows} of CHECKS) {
    test(name, async () => {
      await open('sender=90&count=53&metric=sender-delay');
      const rowsText = input();
      const checked = checkTool(rowsText);
      assert.equal(checked.status, status, `the tool's status: ${checked.stderr}`);
      await checkRows(rowsText);
      assert.equal(await textOf('#check-output'), checked.stdout);
      assert.equal(await textOf('#check-message'), checked.stderr ? messageOf(checked.stderr, 'check') : '');
      assert.equal(await page.getAttribute('#check-panel', 'data-status'), String(status));
      const json = checkTool(rowsText, ['--format', 'json']).stdout;
      if (json) {
        await page.click('#copy-check-json');
        assert.equal(await page.evaluate(() => window.copied.at(-1)), json);
      } else {
        assert.ok(await page.isDisabled('#copy-check-json'), 'no JSON to copy');
      }
      // One block of decoded rows for each answer with rows, open where it disagrees.
      const blocks = await page.locator('#check-rows details').evaluateAll((all) =>
        all.map((d) => [d.dataset.line, d.dataset.agrees, d.open, d.querySelector('summary').textContent]));
      const lines = checked.stdout.split('\n');
      assert.deepEqual(blocks.map(([line]) => line), Object.keys(rows ?? {}));
      for (const [line, agrees, opened, summary] of blocks) {
        const answer = lines.find((l) => l.startsWith(`<stdin>:${line}: `));
        assert.equal(summary, answer);
        // Here the rows that agree are those with no word marked.
        assert.equal(agrees, String(rows[line].differs.length === 0));
        assert.equal(opened, agrees === 'false');
        if (!opened) await page.click(`#check-rows details[data-line="${line}"] summary`);
        const shown = await shownRows(line);
        assert.deepEqual(shown.differs, rows[line].differs);
        assert.deepEqual(shown.expected, rows[line].expected ? [rows[line].expected()] : []);
      }
    });
  }

  test('the decoded rows are decode\'s text of the rows checked', async () => {
    await open('sender=90&count=53&metric=sender-delay');
    const line = changedLine();
    await checkRows(line);
    assert.equal((await shownRows(1)).decoded, toolOutput(['decode'], line));
  });

  test('bare rows: the pairs are indexed once, when first needed, then a check waits for nothing', async () => {
    await open('sender=90&count=53&metric=sender-delay');
    await page.evaluate(() => {
      window.checkStates = [];
      new MutationObserver(() => window.checkStates.push(document.getElementById('check-panel').dataset.checked))
        .observe(document.getElementById('check-panel'), {attributes: true, attributeFilter: ['data-checked']});
    });
    await checkRows(planLine(0, 1, 53));
    assert.ok(!(await page.evaluate(() => window.checkStates)).includes('indexing'), 'no index for plan lines');
    await checkRows(bareRows());
    assert.ok((await page.evaluate(() => window.checkStates)).includes('indexing'), 'the index built for bare rows');
    await page.evaluate(() => { window.checkStates = []; });
    const other = planLine(5, 9, 64).replace(/^\S+ /, '');
    await checkRows(other);
    assert.ok(!(await page.evaluate(() => window.checkStates)).includes('indexing'), 'the index built once');
    assert.equal(await textOf('#check-output'), checkTool(other).stdout);
  });

  test('the rows are checked over the page\'s topology, again when it changes', async () => {
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'explorer-check-'));
    try {
      fs.writeFileSync(path.join(directory, 'four.txt'), '1440 0\n3 700\n');
      await open('sender=1&receiver=2&count=53&metric=sender-delay');
      const rows = `${planLine(1, 2, 53)}${bareRows()}`;
      await checkRows(rows);
      assert.equal(await textOf('#check-output'), checkTool(rows).stdout);
      await page.setInputFiles('#topology-file', path.join(directory, 'four.txt'));
      await page.waitForFunction(() => document.getElementById('topology-name').textContent === 'four.txt');
      await page.waitForSelector('#check-panel[data-checked=true]');
      const onFile = checkTool(rows, ['--topology', 'four.txt'], directory);
      assert.equal(onFile.status, 1);
      assert.equal(await textOf('#check-output'), onFile.stdout);
      assert.equal(await textOf('#check-message'), messageOf(onFile.stderr, 'check'));
    } finally {
      fs.rmSync(directory, {recursive: true, force: true});
    }
  });
});

test('the page is under its size goal of 300 KB', () => {
  assert.ok(fs.statSync(PAGE).size < 300000, `${fs.statSync(PAGE).size} bytes`);
});

test('no request but the page itself', () => {
  const others = requests.filter((url) => url.split('#')[0] !== PAGE_URL);
  assert.deepEqual(others, []);
  assert.ok(requests.length > 0);
});
