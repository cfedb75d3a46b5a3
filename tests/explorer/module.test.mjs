// The page's module in Node, no browser: every plan line it gives is the
// native tool's `batch` line, byte for byte, over every ordered pair of tiles.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {loadModule, randomNumbers, SLOT, TOOL} from './support.mjs';

// Both ends of each of the planner's schedules, and the largest count.
const COUNTS = [1, 52, 53, 64, 65, 4148];

// Streams every ordered pair (sender, receiver) of `tiles` tiles through
// `batch` and compares its output, sender by sender, with the module's
// lines for the same sender. Nothing is held but one sender's lines.
async function compareWithBatch(exchange, tiles, count, batchArgs) {
  const child = spawn(TOOL, ['batch', ...batchArgs], {stdio: ['pipe', 'pipe', 'ignore']});
  const exited = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', resolve);
  });
  const feeding = (async () => {
    for (let sender = 0; sender < tiles; ++sender) {
      let requests = '';
      for (let receiver = 0; receiver < tiles; ++receiver) requests += `${sender} ${receiver} ${count}\n`;
      if (!child.stdin.write(requests)) await new Promise((resolve) => child.stdin.once('drain', resolve));
    }
    child.stdin.end();
  })();

  let sender = 0;
  let expected = null;
  let offset = 0;
  const next = () => {
    if (sender === tiles) return null;
    exchange.plan_lines(sender, 0, tiles - 1, count);
    return Buffer.from(exchange.bytes(SLOT.planLine));  // a copy: the next call reuses the memory
  };
  const mismatch = (data, at) => {
    const lineStart = expected.lastIndexOf(10, offset - 1) + 1;
    const moduleLine = expected.subarray(lineStart, expected.indexOf(10, offset)).toString();
    const batchLine = Buffer.concat([expected.subarray(lineStart, offset), data.subarray(at)])
      .toString().split('\n')[0];
    return `count ${count}, sender ${sender}:\n  module: ${moduleLine}\n  batch:  ${batchLine}`;
  };
  expected = next();
  for await (const data of child.stdout) {
    let at = 0;
    while (at < data.length) {
      assert.ok(expected !== null, `batch wrote more than the module for count ${count}`);
      const n = Math.min(data.length - at, expected.length - offset);
      if (!data.subarray(at, at + n).equals(expected.subarray(offset, offset + n))) {
        let first = 0;
        while (data[at + first] === expected[offset + first]) ++first;
        offset += first;
        child.kill();
        assert.fail(mismatch(data, at + first));
      }
      at += n;
      offset += n;
      if (offset === expected.length) {
        ++sender;
        expected = next();
        offset = 0;
      }
    }
  }
  await feeding;
  const status = await exited;
  assert.equal(sender, tiles, `batch stopped at sender ${sender} of ${tiles} for count ${count}`);
  assert.ok(status === 0 || status === 1, `batch ended with status ${status}`);
}

test('every ordered K410 pair: the module plans what batch plans', async (t) => {
  const exchange = await loadModule();
  exchange.use_k410();
  const tiles = exchange.topology_tiles();
  assert.equal(tiles, 1472);
  for (const count of COUNTS) {
    await t.test(`count ${count}`, () => compareWithBatch(exchange, tiles, count, []));
  }
});

test('every ordered pair of a random checked topology: the module plans what batch plans', async (t) => {
  const seed = Number(process.env.ZARN_EXCHANGE_SEED ?? Date.now() % 1000000);
  const random = randomNumbers(seed);
  // Up to 301 distinct physical tiles, in a random order.
  const physical = [...Array(1472).keys()];
  for (let i = physical.length - 1; i > 0; --i) {
    const j = random(i + 1);
    [physical[i], physical[j]] = [physical[j], physical[i]];
  }
  const tiles = 2 + random(300);
  const contents = `# random topology, seed ${seed}\n${physical.slice(0, tiles).join('\n')}\n`;
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'explorer-'));
  const file = path.join(directory, 'random.txt');
  fs.writeFileSync(file, contents);
  t.after(() => fs.rmSync(directory, {recursive: true, force: true}));

  const exchange = await loadModule();
  assert.equal(exchange.openTopology(file, Buffer.from(contents)), 0,
               `seed ${seed}: ${exchange.text(SLOT.message)}`);
  assert.equal(exchange.topology_tiles(), tiles);
  for (const count of COUNTS) {
    await t.test(`seed ${seed}, ${tiles} tiles, count ${count}`,
                 () => compareWithBatch(exchange, tiles, count, ['--topology', file]));
  }
});

// check_plans over many rows at once: the tool's text, JSON and message for
// the same rows on check's standard input, where every answer agrees and
// where some do not (each sender's lines, bare rows among them, one word
// changed in every seventh).
test('check_plans answers a sender\'s plans and their bare rows as check does', async (t) => {
  const exchange = await loadModule();
  exchange.use_k410();
  const check = (rows) => {
    const bytes = Buffer.from(rows);
    const at = exchange.input_area(bytes.length);
    new Uint8Array(exchange.memory.buffer, at, bytes.length).set(bytes);
    let status = exchange.check_plans(bytes.length);
    if (status === 3) {
      exchange.build_pairs();
      status = exchange.check_plans(bytes.length);
    }
    return {status, stdout: exchange.text(SLOT.check), json: exchange.text(SLOT.checkJson),
            message: exchange.text(SLOT.message)};
  };
  for (const [sender, count] of [[0, 53], [700, 4148], [1471, 1]]) {
    await t.test(`sender ${sender}, ${count} words`, () => {
      exchange.plan_lines(sender, 0, 1471, count);
      const lines = exchange.text(SLOT.planLine).split('\n').filter(Boolean);
      const rows = lines.map((line, i) => {
        const bare = i % 2 === 1 && !line.includes(' error=') ? line.replace(/^\S+ /, '') : line;
        return i % 7 === 3 ? bare.replace(/\b43a00000, 00000000\b/, '43a00000, 00000002') : bare;
      }).join('\n') + '\n';
      const statuses = [];
      for (const input of [lines.join('\n') + '\n', rows]) {
        const answered = check(input);
        statuses.push(answered.status);
        const text = spawnSync(TOOL, ['check'], {input, encoding: 'utf8', maxBuffer: 1 << 28});
        const json = spawnSync(TOOL, ['check', '--format', 'json'], {input, encoding: 'utf8', maxBuffer: 1 << 28});
        assert.equal(answered.status, text.status);
        assert.equal(answered.stdout, text.stdout);
        assert.equal(answered.json, json.stdout);
        assert.equal(answered.message, text.stderr.replace(/^zarn-exchange: check: /, '').replace(/\n$/, ''));
      }
      assert.deepEqual(statuses, [0, 1], 'the plans agree, the changed rows do not');
    });
  }
});
