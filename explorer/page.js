// The explorer page: every text it shows about a transfer, a map or a
// topology comes from the module (the library and the tool's renderers); the
// script only asks and places the answers.
'use strict';

// The module's texts, in the order of its Slot enumeration.
const SLOT = {planLine: 0, planJson: 1, decoded: 2, explanation: 3, message: 4, map: 5, mapJson: 6,
              metrics: 7, mapChanges: 8, check: 9, checkJson: 10, checkWords: 11};
// check_plans' answer when bare rows wait for the index of the topology's pairs.
const CHECK_NEEDS_PAIRS = 3;
// A view: its request, metric and topology (null: K410, else a file's name).
const DEFAULTS = {sender: 0, receiver: null, count: 53, metric: 'sender-delay', topology: null};
// A request's numbers as the module's read_number takes them.
const FIELD = {sender: 0, receiver: 1, count: 2};

const element = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

let exchange = null;  // the module's exports
let metricNames = [];
const metrics = new Map();  // name -> {key, title}: the map's JSON column and its words
let state = {...DEFAULTS};  // the view drawn last
let drawn = null;     // what the chip shows: {sender, count, metric, topology}
let picture = null;   // the chip's SVG: {svg, title, heading, cells: [g in the picture's order],
                      // looks: [each cell's paint, in the same order], background, width, height,
                      // bold: the index of the cell whose number is written bold}
let topologyVersion = 0;
let topologyInUse = null;         // the module's topology: null for K410, else a file's name
const topologyFiles = new Map();  // name -> bytes of every file opened, for Back and Forward
let fileMessage = '';
let inputMessage = '';    // a value typed into a box that the tool does not read
let addressMessage = '';  // why the address's view is not drawn
let waiting = null;       // the address's view, not drawn for want of its file
let mapMessage = '';
let planMessage = '';
let mapRecords = null;  // the map's JSON records by logical tile, read when first needed
let grid = null;        // the cells by their place on the picture: {rows: [[g]], at: Map(g -> [r, c])},
                        // made when the arrows first need it
let cursor = null;      // the cell the keyboard is on
let plan = null;        // the texts of the shown plan
let checkTimer = null;    // the check waiting for typing to pause
let checkedTopology = null;  // the topology (topologyVersion) the check's answers are of
let checkJson = '';

function text(slot) {
  return decoder.decode(new Uint8Array(exchange.memory.buffer, exchange.text_data(slot),
                                       exchange.text_size(slot)));
}

// The module is inlined gzip-compressed (make_page.py), in base64.
function loadModule() {
  const base64 = 'MODULE_BASE64';
  const binary = atob(base64);
  const packed = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) packed[i] = binary.charCodeAt(i);
  const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(unpacked).arrayBuffer()
    .then((bytes) => WebAssembly.instantiate(bytes, {}))
    .then(({instance}) => {
      instance.exports._initialize();
      return instance.exports;
    });
}

function putInput(bytes) {
  const at = exchange.input_area(bytes.length);
  new Uint8Array(exchange.memory.buffer, at, bytes.length).set(bytes);
}

// A value (sender, receiver, count or metric) read as the tool reads it:
// {value}, or {message}: the tool's words for why it is refused.
function readValue(field, typed) {
  const bytes = encoder.encode(typed);
  putInput(bytes);
  if (field === 'metric') {
    const index = exchange.read_metric(bytes.length);
    return index < 0 ? {message: text(SLOT.message)} : {value: metricNames[index]};
  }
  return exchange.read_number(FIELD[field], bytes.length) === 0
    ? {value: exchange.number_value()} : {message: text(SLOT.message)};
}

// The address holds the view:
// #sender=90&receiver=136&count=53&metric=sender-delay[&topology=FILE].
// A value left out is the default's; {message} for the first one refused.
function readAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  const view = {...DEFAULTS};
  for (const field of ['sender', 'receiver', 'count', 'metric']) {
    const given = params.get(field);
    if (given === null) continue;
    const read = readValue(field, given);
    if ('message' in read) return {message: read.message};
    view[field] = read.value;
  }
  view.topology = params.get('topology');
  return {view};
}

function hashOf(view) {
  const parts = [`sender=${view.sender}`];
  if (view.receiver !== null) parts.push(`receiver=${view.receiver}`);
  parts.push(`count=${view.count}`, `metric=${view.metric}`);
  if (view.topology !== null) parts.push(`topology=${encodeURIComponent(view.topology)}`);
  return '#' + parts.join('&');
}

// A change of view is a new entry in the history, so that Back undoes it.
// False when the address is already the view's.
function go(changes) {
  const hash = hashOf({...state, ...changes});
  if (hash === location.hash) return false;
  location.hash = hash;
  return true;
}

// The file's name (`name` bytes) and then its text, in the input area.
function loadTopology(name, bytes) {
  const nameBytes = encoder.encode(name);
  const all = new Uint8Array(nameBytes.length + bytes.length);
  all.set(nameBytes);
  all.set(bytes, nameBytes.length);
  putInput(all);
  return exchange.open_topology(nameBytes.length);
}

// Makes the module's topology the view's: K410, or a file this page has
// opened. False when it has not opened that file.
function useTopologyOf(view) {
  if (view.topology === topologyInUse) return true;
  if (view.topology === null) {
    exchange.use_k410();
  } else {
    const bytes = topologyFiles.get(view.topology);
    if (!bytes || loadTopology(view.topology, bytes) !== 0) return false;
  }
  topologyInUse = view.topology;
  topologyVersion += 1;
  return true;
}

// The chip's picture is the module's SVG with the cells' paint moved to
// canvases beneath it. Each cell keeps its element (g.tile or g.empty, its
// data attributes, and a clear rect that takes the pointer and the outline
// of the receiver, the selection and the hover), but a new map sets only
// its data-value and paints the canvases: ~1500 fills and inks set on the
// elements cost the browser a restyle and a repaint of every cell, several
// times what the canvases take.
// A new map changes the picture the chip has when the module can say how
// (same size, rows and metric): the cells' elements stay. Else the module's
// SVG replaces it.
function drawMap() {
  const key = {sender: state.sender, count: state.count, metric: state.metric, topology: topologyVersion};
  if (drawn && Object.keys(key).every((k) => drawn[k] === key[k])) return;
  performance.mark('explorer-map-start');
  const status = exchange.draw_map(metricNames.indexOf(state.metric), state.sender, state.count,
                                   picture === null ? 0 : 1);
  drawn = key;
  mapRecords = null;
  // A refused map leaves the tiles alone, numbered, to pick another sender from.
  mapMessage = status === 0 ? '' : text(SLOT.message);
  if (exchange.text_size(SLOT.mapChanges) !== 0) {
    changePicture(text(SLOT.mapChanges));
    paintPicture();
  } else {
    newPicture(text(SLOT.map));  // painted once laid out (resized)
  }
  grid = null;
  element('save-svg').disabled = picture === null;
  performance.measure('explorer-map', 'explorer-map-start');
}

// The five entities the module's markup uses, read back.
const ENTITIES = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'"};
const unescaped = (markup) => markup.replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => ENTITIES[name]);
const attributesOf = (markup) =>
  Object.fromEntries([...markup.matchAll(/([\w-]+)="([^"]*)"/g)].map(([, name, value]) => [name, unescaped(value)]));

// A cell's element as the module writes it, a line: the same element with
// a clear rect alone (its markup), and its paint (its look): the rect's
// place, fill and stroke, the cross's path and stroke, the number with its
// ink and place, and the hover text, each as the element has it.
function cellParts(line) {
  const rect = attributesOf(line.match(/<rect ([^>]*)\/>/)[1]);
  const cross = line.match(/<path ([^>]*)\/>/);
  const number = line.match(/<text ([^>]*)>([^<]*)<\/text>/);
  const look = {
    x: Number(rect.x), y: Number(rect.y), width: Number(rect.width), height: Number(rect.height),
    fill: rect.fill, stroke: rect.stroke ?? null, strokeWidth: Number(rect['stroke-width'] ?? 1),
    cross: cross && attributesOf(cross[1]), number: null, ink: null, numberAt: null,
    hover: unescaped(line.match(/<title>([^<]*)<\/title>/)[1]),
  };
  if (number) {
    const at = attributesOf(number[1]);
    look.number = unescaped(number[2]);
    look.ink = at.fill;
    look.numberAt = [Number(at.x), Number(at.y)];
  }
  const markup = `${line.slice(0, line.indexOf('>') + 1)}<rect x="${rect.x}" y="${rect.y}" ` +
    `width="${rect.width}" height="${rect.height}" fill="none" pointer-events="all"/></g>`;
  return {markup, look};
}

// The picture's page-wide background rect, whose fill the canvas paints.
const BACKGROUND = /^<rect width="100%" height="100%" fill="([^"]*)"\/>$/;

function newPicture(svg) {
  const looks = [];
  let background = '#fff';
  const lines = svg.slice(svg.indexOf('<svg')).split('\n').map((line) => {
    if (line.startsWith('<g class="tile"') || line.startsWith('<g class="empty"')) {
      const {markup, look} = cellParts(line);
      looks.push(look);
      return markup;
    }
    const page = line.match(BACKGROUND);
    if (!page) return line;
    background = page[1];
    return line.replace(BACKGROUND, '<rect width="100%" height="100%" fill="none"/>');
  });
  const chip = element('chip');
  const old = chip.querySelector(':scope > svg');
  if (old) painter.unobserve(old);
  const canvases = element('chip-numbers');
  while (canvases.nextSibling) canvases.nextSibling.remove();
  chip.insertAdjacentHTML('beforeend', lines.join('\n'));
  const root = chip.querySelector(':scope > svg');
  titled = null;
  picture = root && {svg: root, title: root.querySelector(':scope > title'),
                     heading: root.querySelector(':scope > text'),
                     cells: [...root.querySelectorAll(':scope > g.tile, :scope > g.empty')],
                     looks, background, bold: null,
                     width: root.viewBox.baseVal.width, height: root.viewBox.baseVal.height};
  if (root) painter.observe(root);
}

// The module's changes to the picture: the title; a line per cell, in the
// picture's order (empty: as it is; an element: the cell's new element;
// else its data value, fill, ink and hover text, each after a \x1f); then
// what follows the last cell.
function changePicture(changes) {
  let end = changes.indexOf('\n');
  const title = changes.slice(0, end);
  picture.title.textContent = title;
  picture.heading.textContent = title;
  const markup = document.createRange();
  markup.selectNodeContents(picture.svg);
  const {cells, looks} = picture;
  for (let i = 0; i < cells.length; ++i) {
    const start = end + 1;
    end = changes.indexOf('\n', start);
    if (end === start) continue;
    const line = changes.slice(start, end);
    if (line[0] === '<') {
      const parts = cellParts(line);
      const fresh = markup.createContextualFragment(parts.markup).firstChild;
      cells[i].replaceWith(fresh);
      cells[i] = fresh;
      // The same place: its number stays written if it is the same in the same ink.
      if (parts.look.number === looks[i].number) parts.look.written = looks[i].written;
      looks[i] = parts.look;
      continue;
    }
    const [, value, fill, ink, hover] = line.split('\x1f');
    cells[i].setAttribute('data-value', value);
    const look = looks[i];
    look.fill = fill;
    look.ink = ink;
    look.hover = hover;
  }
  const last = cells[cells.length - 1];
  while (last.nextSibling) last.nextSibling.remove();
  picture.svg.append(markup.createContextualFragment(changes.slice(end + 1)));
  if (titled) showTitle(titled);
}

// The canvases cover the picture, a device pixel a pixel; they are painted
// again when the picture's size on the page changes (a zoom included).
// devicePixelRatio, not the observer's device-pixel box, which Chromium
// gives in CSS pixels when the ratio is emulated.
const painter = new ResizeObserver((entries) => {
  const box = entries[entries.length - 1].contentBoxSize[0];
  for (const canvas of [element('chip-paint'), element('chip-numbers')]) {
    canvas.style.width = `${box.inlineSize}px`;
    canvas.style.height = `${box.blockSize}px`;
    canvas.width = Math.round(box.inlineSize * devicePixelRatio);
    canvas.height = Math.round(box.blockSize * devicePixelRatio);
  }
  for (const look of picture?.looks ?? []) look.written = undefined;  // the canvases are clear
  paintPicture();
});

// The cells as their elements painted them, on two canvases: beneath, each
// cell's fill, outline and cross, painted anew; over it, the numbers, of
// which a new map writes again only those whose ink changed (about half:
// ~1500 texts cost more than all the rest).
function paintPicture() {
  if (!picture || element('chip-paint').width === 0) return;
  paintCells();
  writeNumbers();
}

const scaleOf = (canvas) => [canvas.width / picture.width, 0, 0, canvas.height / picture.height, 0, 0];

// In the picture's order: a wide outline overlaps the cells after it.
function paintCells() {
  const canvas = element('chip-paint');
  const ctx = canvas.getContext('2d', {alpha: false});
  ctx.setTransform(...scaleOf(canvas));
  ctx.fillStyle = picture.background;
  ctx.fillRect(0, 0, picture.width, picture.height);
  for (const look of picture.looks) {
    ctx.fillStyle = look.fill;
    ctx.fillRect(look.x, look.y, look.width, look.height);
    if (look.stroke) {
      ctx.strokeStyle = look.stroke;
      ctx.lineWidth = look.strokeWidth;
      ctx.strokeRect(look.x, look.y, look.width, look.height);
    }
    if (look.cross) {
      ctx.strokeStyle = look.cross.stroke;
      ctx.lineWidth = 1;
      ctx.stroke(new Path2D(look.cross.d));
    }
  }
}

// The picture's style for a cell's number (.tile text): 9px, centred, in
// the picture's font; the receiver's in bold.
function writeNumbers() {
  const canvas = element('chip-numbers');
  const bold = picture.cells.indexOf(cellOf(state.receiver));
  const ink = canvas.getContext('2d');
  ink.setTransform(...scaleOf(canvas));
  const font = `9px ${picture.svg.getAttribute('font-family')}`;
  ink.textAlign = 'center';
  picture.looks.forEach((look, i) => {
    const written = look.number === null ? null : `${i === bold ? 'bold ' : ''}${look.ink}`;
    if (look.written === written) return;
    ink.clearRect(look.x, look.y, look.width, look.height);
    look.written = written;
    if (written === null) return;
    ink.font = i === bold ? `bold ${font}` : font;
    ink.fillStyle = look.ink;
    ink.fillText(look.number, ...look.numberAt);
  });
  picture.bold = bold;
}

// The cell under the pointer has its hover text as its <title>, for the
// browser's tooltip; the others have none, which a new map need not set.
let titled = null;
function showTitle(cell) {
  if (titled !== cell) titled?.querySelector(':scope > title')?.remove();
  titled = cell.isConnected ? cell : null;
  if (!titled) return;
  let title = cell.querySelector(':scope > title');
  if (!title) {
    title = document.createElementNS('http://www.w3.org/2000/svg', 'title');
    cell.prepend(title);
  }
  title.textContent = picture.looks[picture.cells.indexOf(cell)].hover;
}

// The picture the chip has as `map --format svg` draws it, with the cells'
// data attributes: the module's, as the page drew it before it painted the
// cells on a canvas.
function saveSvg() {
  exchange.map_svg();
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text(SLOT.map)], {type: 'image/svg+xml'}));
  link.download = `map-${state.metric}-from-${state.sender}.svg`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// Rows and columns of cells as the picture lays them out, for the arrows.
function indexGrid() {
  const cells = [...element('chip').querySelectorAll('g.tile, g.empty')];
  const place = (cell) => {
    const rect = cell.querySelector('rect');
    return [Number(rect.getAttribute('y')), Number(rect.getAttribute('x'))];
  };
  const ys = [...new Set(cells.map((c) => place(c)[0]))].sort((a, b) => a - b);
  const xs = [...new Set(cells.map((c) => place(c)[1]))].sort((a, b) => a - b);
  const rows = ys.map(() => new Array(xs.length).fill(null));
  const at = new Map();
  for (const cell of cells) {
    const [y, x] = place(cell);
    const r = ys.indexOf(y);
    const c = xs.indexOf(x);
    rows[r][c] = cell;
    at.set(cell, [r, c]);
  }
  grid = {rows, at};
}

function cellOf(logical) {
  return logical === null ? null : element('chip').querySelector(`g.tile[data-logical="${logical}"]`);
}

function mark() {
  const chip = element('chip');
  if (cursor && !chip.contains(cursor)) {  // the map was drawn again: the same place on the new one
    cursor = chip.querySelector(`g[data-physical="${cursor.dataset.physical}"]`);
  }
  for (const old of chip.querySelectorAll('g.receiver, g.cursor')) old.classList.remove('receiver', 'cursor');
  const receiver = cellOf(state.receiver);
  receiver?.classList.add('receiver');
  cursor?.classList.add('cursor');
  // The receiver's number is bold, once the numbers are written.
  if (picture && picture.bold !== null && picture.bold !== picture.cells.indexOf(receiver)) writeNumbers();
}

function showPlan() {
  const receiver = state.receiver;
  planMessage = '';
  plan = null;
  element('transfer').textContent = receiver === null
    ? '(click a tile to pick the receiver)'
    : `${state.sender} → ${receiver}, ${state.count} words`;
  let line = '', decoded = '', explanation = '';
  if (receiver !== null) {
    const status = exchange.plan_transfer(state.sender, receiver, state.count);
    explanation = text(SLOT.explanation);
    if (status === 0) {
      line = text(SLOT.planLine);
      decoded = text(SLOT.decoded);
    } else {
      planMessage = text(SLOT.message);
    }
    plan = {line, json: text(SLOT.planJson), command: commandLine()};
  }
  element('plan-line').textContent = line;
  element('decoded').textContent = decoded;
  element('explanation').textContent = explanation;
  element('copy-line').disabled = !line;
  element('copy-json').disabled = plan === null;
  element('copy-command').disabled = plan === null;
  element('copied').textContent = '';
}

// Check: the rows typed or pasted, read and answered by the module as
// `check` reads them from standard input. On #check-panel, data-checked is
// "true" once the answers shown are of the text in the box, and data-status
// the status the tool would exit with (0, 1 or 2).
function scheduleCheck() {
  const panel = element('check-panel');
  panel.dataset.checked = 'false';
  delete panel.dataset.status;
  clearTimeout(checkTimer);
  checkTimer = setTimeout(runCheck, 150);
}

function runCheck() {
  checkTimer = null;
  const panel = element('check-panel');
  const bytes = encoder.encode(element('check-input').value);
  checkedTopology = topologyVersion;
  if (bytes.length === 0) {
    showCheck(null);
    return;
  }
  putInput(bytes);
  const status = exchange.check_plans(bytes.length);
  if (status === CHECK_NEEDS_PAIRS) {
    // Built once per topology: say so, let the browser paint, then build.
    panel.dataset.checked = 'indexing';
    element('check-message').textContent = 'indexing the pairs of the topology\u2026';
    requestAnimationFrame(() => setTimeout(() => {
      exchange.build_pairs();
      if (checkTimer === null) runCheck();
    }, 0));
    return;
  }
  showCheck(status);
}

function showCheck(status) {
  const panel = element('check-panel');
  const answered = status !== null;
  element('check-output').textContent = answered ? text(SLOT.check) : '';
  element('check-message').textContent = answered ? text(SLOT.message) : '';
  checkJson = answered ? text(SLOT.checkJson) : '';
  showCheckRows(answered ? text(SLOT.checkWords) : '');
  element('copy-check-json').disabled = !checkJson;
  element('check-copied').textContent = '';
  panel.dataset.checked = 'true';
  if (answered) panel.dataset.status = String(status);
}

// The module's records (module.cpp, PageChecker): each answer with rows,
// open when it disagrees; the decoded rows are made when first opened.
function showCheckRows(records) {
  const blocks = document.createDocumentFragment();
  for (const record of records.split('\x1e').slice(1)) {
    const end = record.indexOf('\n');
    const [line, agrees, answer] = record.slice(0, end).split('\x1f');
    const details = document.createElement('details');
    details.dataset.line = line;
    details.dataset.agrees = agrees === '1' ? 'true' : 'false';
    const summary = document.createElement('summary');
    summary.textContent = answer;
    details.append(summary);
    const words = record.slice(end + 1);
    const fill = () => {
      if (!details.querySelector('pre')) details.append(decodedRows(words));
    };
    details.addEventListener('toggle', fill);
    if (agrees !== '1') {
      details.open = true;
      fill();
    }
    blocks.append(details);
  }
  element('check-rows').replaceChildren(blocks);
}

// Both rows as decode shows them, each word with data-row and data-index;
// the word that parts from the plan with data-differs, followed by the
// plan's word (data-expected) where a plan holds one there.
function decodedRows(words) {
  const pre = document.createElement('pre');
  let headings = 0;
  let row = null;
  let index = 0;
  for (const line of words.split('\n')) {
    if (!line) continue;
    if (line.startsWith('#')) {
      row = headings++ === 0 ? 'sender' : 'receiver';
      index = 0;
      pre.append(`${line}\n`);
      continue;
    }
    if (line.startsWith('\x1f')) {  // the word before parts from the plan
      pre.lastChild.dataset.differs = 'true';
      if (line.length > 1) {
        const planned = document.createElement('span');
        planned.className = 'expected';
        planned.dataset.expected = 'true';
        planned.textContent = `${line.slice(1)}\n`;
        pre.append(planned);
      }
      continue;
    }
    const word = document.createElement('span');
    word.dataset.row = row;
    word.dataset.index = String(index++);
    word.textContent = `${line}\n`;
    pre.append(word);
  }
  return pre;
}

function shellWord(word) {
  return /^[A-Za-z0-9._\/+-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
}

function commandLine() {
  const topology = state.topology === null ? '' : ` --topology ${shellWord(state.topology)}`;
  return `zarn-exchange plan ${state.sender} ${state.receiver} ${state.count}${topology}`;
}

function showMessage() {
  element('message').textContent = fileMessage || inputMessage || addressMessage || mapMessage || planMessage;
}

function showControls() {
  for (const box of ['sender', 'count']) {
    element(box).value = state[box];
    element(box).removeAttribute('aria-invalid');
  }
  element('metric').value = state.metric;
  element('topology-name').textContent = state.topology ?? 'K410';
  element('topology-tiles').textContent = exchange.topology_tiles();
  element('use-k410').disabled = state.topology === null && waiting === null;
}

// For scripts driving the page, on <html>: data-shown, the address of the
// view drawn; data-refused, an address whose view the page did not draw
// (the message says why), while the view drawn before stays.
function render() {
  addressMessage = '';
  inputMessage = '';
  drawMap();
  showPlan();
  mark();
  showControls();
  showMessage();
  document.documentElement.dataset.shown = location.hash;
  delete document.documentElement.dataset.refused;
  // The check's answers are of the topology in use.
  if (checkedTopology !== topologyVersion && checkTimer === null) runCheck();
}

function showAddress() {
  const {view, message} = readAddress();
  waiting = null;
  if (message === undefined && useTopologyOf(view)) {
    state = view;
    render();
    return;
  }
  if (message === undefined) waiting = view;
  addressMessage = message ?? `this view is of the topology file ${JSON.stringify(view.topology)}, ` +
    'which the page has not opened: open it to see the view';
  showControls();
  showMessage();
  document.documentElement.dataset.refused = location.hash;
}

function onHashChange() {
  fileMessage = '';
  inputMessage = '';
  showAddress();
}

// Hover: the tile's numbers and the metric's value or refusal, from the
// map's JSON record of it.
function describeTile(cell) {
  if (!cell) return '';
  if (!cell.dataset.logical) return `physical ${cell.dataset.physical}: no logical tile`;
  if (mapRecords === null && drawn && !mapMessage) {
    exchange.map_json();
    const records = new Map();
    for (const line of text(SLOT.mapJson).split('\n')) {
      if (line) {
        const record = JSON.parse(line);
        records.set(String(record.logical), record);
      }
    }
    mapRecords = records;
  }
  const record = mapRecords?.get(cell.dataset.logical);
  if (!record) return '';
  const parts = [`logical ${record.logical}`, `physical ${record.physical}`, `row ${record.row}`,
                 `position ${record.position}`];
  const metric = metrics.get(state.metric);
  const value = 'error' in record ? `refused: ${record.error}` : `${metric.title} ${record[metric.key]}`;
  return `${parts.join(', ')}: ${value}`;
}

function tileEvent(event) {
  const cell = event.target.closest && event.target.closest('g.tile, g.empty');
  return cell && element('chip').contains(cell) ? cell : null;
}

function pickMode(event) {
  const chosen = document.querySelector('input[name=pick]:checked').value;
  if (!event.shiftKey) return chosen;
  return chosen === 'sender' ? 'receiver' : 'sender';
}

function pick(cell, mode) {
  if (!cell || !cell.dataset.logical) return;
  const logical = Number(cell.dataset.logical);
  go(mode === 'sender' ? {sender: logical} : {receiver: logical});
}

function moveCursor(dr, dc) {
  if (!grid) indexGrid();
  const start = [cursor, cellOf(state.receiver), cellOf(state.sender)].find((c) => c && grid.at.has(c));
  let next = start ? null : grid.rows.flat().find(Boolean);
  if (start) {
    let [r, c] = grid.at.get(start);
    for (r += dr, c += dc; !next && r >= 0 && r < grid.rows.length && c >= 0 && c < grid.rows[r].length;
         r += dr, c += dc) {
      next = grid.rows[r][c];
    }
  }
  if (!next) return;
  cursor = next;
  mark();
  element('hover').textContent = describeTile(cursor);
}

// A value typed into a box: the view with it, or the tool's message for it
// (the view stays, and the box keeps the text to be corrected).
function typed(field, box) {
  const read = readValue(field, box.value.trim());
  if ('message' in read) {
    box.setAttribute('aria-invalid', 'true');
    inputMessage = read.message;
    showMessage();
  } else if (!go({[field]: read.value})) {
    showControls();
    inputMessage = '';
    showMessage();
  }
}

function openTopology(file) {
  file.arrayBuffer().then((contents) => {
    const bytes = new Uint8Array(contents);
    if (loadTopology(file.name, bytes) !== 0) {
      fileMessage = text(SLOT.message);  // the page stays on the topology it had
      showMessage();
      return;
    }
    topologyFiles.set(file.name, bytes);
    topologyInUse = file.name;
    topologyVersion += 1;
    fileMessage = '';
    // The address's own view when it waited for this file (a link opened
    // before it), else the view drawn, now on the file.
    if (waiting?.topology === file.name) {
      state = waiting;
      waiting = null;
      render();
    } else if (!go({topology: file.name})) {
      render();
    }
  });
}

function copy(what) {
  if (plan) copyText(plan[what], 'copied');
}

function copyText(value, note) {
  const done = () => { element(note).textContent = 'copied'; };
  if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(value).then(done, () => fallbackCopy(value, done));
  } else {
    fallbackCopy(value, done);
  }
}

function fallbackCopy(value, done) {
  const area = document.createElement('textarea');
  area.value = value;
  document.body.append(area);
  area.select();
  if (document.execCommand('copy')) done();
  area.remove();
}

function wire() {
  const chip = element('chip');
  chip.addEventListener('click', (event) => pick(tileEvent(event), pickMode(event)));
  chip.addEventListener('mouseover', (event) => {
    const cell = tileEvent(event);
    if (!cell) return;
    element('hover').textContent = describeTile(cell);
    showTitle(cell);
  });
  chip.addEventListener('keydown', (event) => {
    const moves = {ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1]};
    if (event.key in moves) {
      event.preventDefault();
      moveCursor(...moves[event.key]);
    } else if (event.key === 'Enter' && cursor) {
      event.preventDefault();
      pick(cursor, pickMode(event));
    }
  });
  element('controls').addEventListener('submit', (event) => event.preventDefault());
  element('sender').addEventListener('change', (event) => typed('sender', event.target));
  element('count').addEventListener('change', (event) => typed('count', event.target));
  element('metric').addEventListener('change', (event) => go({metric: event.target.value}));
  element('topology-file').addEventListener('change', (event) => {
    if (event.target.files.length) openTopology(event.target.files[0]);
    event.target.value = '';
  });
  // The view waiting for its file, else the one drawn, on K410.
  element('use-k410').addEventListener('click', () => {
    if (waiting) {
      location.hash = hashOf({...waiting, topology: null});
    } else {
      go({topology: null});
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer.files.length) openTopology(event.dataTransfer.files[0]);
  });
  element('save-svg').addEventListener('click', saveSvg);
  element('copy-line').addEventListener('click', () => copy('line'));
  element('copy-json').addEventListener('click', () => copy('json'));
  element('copy-command').addEventListener('click', () => copy('command'));
  element('check-input').addEventListener('input', scheduleCheck);
  element('copy-check-json').addEventListener('click', () => { if (checkJson) copyText(checkJson, 'check-copied'); });
  window.addEventListener('hashchange', onHashChange);
}

loadModule().then((exports) => {
  exchange = exports;
  exchange.metric_names();
  for (const line of text(SLOT.metrics).split('\n').filter(Boolean)) {
    const [name, key, title] = line.split('\t');
    metrics.set(name, {key, title});
    element('metric').append(new Option(name, name));
  }
  metricNames = [...metrics.keys()];
  element('count-range').textContent = `(the planner takes ${exchange.min_count()} to ${exchange.max_count()})`;
  wire();
  showAddress();
  document.documentElement.dataset.ready = 'true';
  performance.mark('explorer-ready');
}, (error) => {
  element('message').textContent = `The page's module could not start: ${error}`;
});
