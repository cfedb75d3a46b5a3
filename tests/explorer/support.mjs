// What the explorer's tests share: where the built page, its module and the
// native tool are, the module loaded in Node, and the tool run to the end.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Set by `make test-explorer`; the defaults are its build trees.
export const TOOL = process.env.ZARN_EXCHANGE_TOOL ?? path.join(root, 'build/release/tools/zarn-exchange');
export const MODULE = process.env.ZARN_EXCHANGE_EXPLORER_MODULE ??
  path.join(root, 'build/wasm/explorer/zarn-exchange-explorer.wasm');
export const PAGE = process.env.ZARN_EXCHANGE_EXPLORER_PAGE ??
  path.join(root, 'build/explorer/zarn-exchange-explorer.html');

// The module's texts, in the order of its Slot enumeration.
export const SLOT = {planLine: 0, planJson: 1, decoded: 2, explanation: 3, message: 4, map: 5,
                     mapJson: 6, metrics: 7, mapChanges: 8, check: 9, checkJson: 10, checkWords: 11};

export async function loadModule() {
  const {instance} = await WebAssembly.instantiate(fs.readFileSync(MODULE), {});
  const exports = {...instance.exports};
  exports._initialize();
  // A view of a slot's bytes: valid until the next call into the module.
  exports.bytes = (slot) => Buffer.from(exports.memory.buffer, exports.text_data(slot), exports.text_size(slot));
  exports.text = (slot) => exports.bytes(slot).toString('utf8');
  exports.openTopology = (name, contents) => {
    const nameBytes = Buffer.from(name);
    const at = exports.input_area(nameBytes.length + contents.length);
    const area = new Uint8Array(exports.memory.buffer, at, nameBytes.length + contents.length);
    area.set(nameBytes);
    area.set(contents, nameBytes.length);
    return exports.open_topology(nameBytes.length);
  };
  return exports;
}

// Runs the tool: its status, standard output and standard error.
export function runTool(args, {cwd} = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(TOOL, args, {cwd, stdio: ['ignore', 'pipe', 'pipe']});
    const out = [];
    const err = [];
    child.stdout.on('data', (data) => out.push(data));
    child.stderr.on('data', (data) => err.push(data));
    child.on('error', reject);
    child.on('close', (status) => resolve({status, stdout: Buffer.concat(out).toString('utf8'),
                                           stderr: Buffer.concat(err).toString('utf8')}));
  });
}

// A message of the tool's standard error without the program's name and
// the command's, where it gives one: what the page shows of it.
export function messageOf(stderr, command) {
  const prefix = command ? `zarn-exchange: ${command}: ` : 'zarn-exchange: ';
  if (!stderr.startsWith(prefix) || !stderr.endsWith('\n')) {
    throw new Error(`not a message of the tool${command ? `'s ${command}` : ''}: ${JSON.stringify(stderr)}`);
  }
  return stderr.slice(prefix.length, -1);
}

// A small generator of repeatable numbers, so that a failure names its seed.
export function randomNumbers(seed) {
  let x = seed >>> 0 || 1;
  return (below) => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x % below;
  };
}
