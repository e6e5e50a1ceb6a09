// A stand-in for the product's browser extension, for the real-browser
// tests: it connects to the native host, says hello with this profile's id
// and answers every request of the application over the browser's own
// bookmarks API. It also reports the profile's own changes with "changed".
//
// One request a test may send that the real extension does not know:
// "testCreate" creates a bookmark as a user would (it is reported as a
// change), and answers as an apply that created it under the client
// reference "byHand".

const hostName = "app.quendral.host";

let port = null;
let profile = null;
// Our own applies change the bookmarks: those events are not the user's.
let applying = 0;
let changeTimer = null;
// The outcome of each apply, by its request id, for getApplyResult.
const applyResults = new Map();

async function profileID() {
  const stored = await chrome.storage.local.get("profile");
  if (stored.profile) return stored.profile;
  const id = crypto.randomUUID();
  await chrome.storage.local.set({profile: id});
  return id;
}

function send(message) {
  if (port) port.postMessage(message);
}

function version() {
  return chrome.runtime.getManifest().version;
}

// A node as the application reads it: id, title, url or children, dateAdded.
function nodeJSON(node) {
  const out = {id: node.id, title: node.title};
  if (node.url !== undefined) out.url = node.url;
  if (node.dateAdded !== undefined) out.dateAdded = node.dateAdded;
  if (node.url === undefined) out.children = (node.children || []).map(nodeJSON);
  return out;
}

function rootJSON(root) {
  const out = nodeJSON(root);
  if (root.folderType !== undefined) out.folderType = root.folderType;
  if (root.syncing !== undefined) out.syncing = root.syncing;
  return out;
}

async function roots() {
  const [top] = await chrome.bookmarks.getTree();
  return top.children || [];
}

function count(node) {
  let bookmarks = 0;
  let folders = 0;
  const stack = [...(node.children || [])];
  while (stack.length > 0) {
    const next = stack.pop();
    if (next.url !== undefined) {
      bookmarks += 1;
    } else {
      folders += 1;
      stack.push(...(next.children || []));
    }
  }
  return {bookmarks, folders};
}

async function pong(id) {
  const all = await roots();
  let bookmarks = 0;
  let folders = 0;
  const entries = all.map((root) => {
    const counted = count(root);
    bookmarks += counted.bookmarks;
    folders += counted.folders;
    const entry = {title: root.title, bookmarks: counted.bookmarks};
    if (root.folderType !== undefined) entry.folderType = root.folderType;
    if (root.syncing !== undefined) entry.syncing = root.syncing;
    return entry;
  });
  return {type: "pong", id, bookmarks, folders, roots: entries};
}

async function tree(id) {
  return {type: "tree", id, tree: {roots: (await roots()).map(rootJSON)}};
}

// The browser stores addresses in the URL standard's form; one it cannot
// parse has none.
function canonicalForm(url) {
  try {
    return new URL(url).href;
  } catch (error) {
    return null;
  }
}

function canonical(request) {
  const urls = {};
  for (const url of request.urls) urls[url] = canonicalForm(url);
  return {type: "canonical", id: request.id, urls};
}

function written(node) {
  const out = {title: node.title};
  if (node.url !== undefined) out.url = node.url;
  if (node.dateAdded !== undefined) out.dateAdded = node.dateAdded;
  return out;
}

function parentOf(operation, created) {
  if (operation.parentId !== undefined) return operation.parentId;
  const id = created[operation.parentRef];
  if (id === undefined) throw new Error("Unknown client reference " + operation.parentRef + ".");
  return id;
}

function descendants(node) {
  const ids = [];
  const stack = [...(node.children || [])];
  while (stack.length > 0) {
    const next = stack.pop();
    ids.push(next.id);
    stack.push(...(next.children || []));
  }
  return ids;
}

async function run(operation, created, result) {
  switch (operation.op) {
    case "create": {
      const details = {parentId: parentOf(operation, created), index: operation.index, title: operation.title};
      if (operation.url !== undefined) details.url = operation.url;
      const node = await chrome.bookmarks.create(details);
      created[operation.ref] = node.id;
      result.created[operation.ref] = node.id;
      result.written[node.id] = written(node);
      return;
    }
    case "update": {
      const changes = {};
      if (operation.title !== undefined) changes.title = operation.title;
      if (operation.url !== undefined) changes.url = operation.url;
      const node = await chrome.bookmarks.update(operation.id, changes);
      result.written[node.id] = written(node);
      return;
    }
    case "move":
      await chrome.bookmarks.move(operation.id, {parentId: parentOf(operation, created), index: operation.index});
      return;
    case "remove": {
      if (!operation.tree) {
        await chrome.bookmarks.remove(operation.id);
        return;
      }
      const [folder] = await chrome.bookmarks.getSubTree(operation.id);
      const expected = new Set(operation.expect || []);
      // Something the application did not know of is inside: keep the folder.
      if (descendants(folder).some((id) => !expected.has(id))) {
        result.skipped.push(operation.id);
        return;
      }
      await chrome.bookmarks.removeTree(operation.id);
      return;
    }
    default:
      throw new Error("Unknown operation " + operation.op + ".");
  }
}

async function apply(request) {
  const result = {created: {}, completed: 0, skipped: [], written: {}};
  const created = Object.assign({}, request.refs || {});
  applying += 1;
  try {
    for (const operation of request.operations) {
      try {
        await run(operation, created, result);
      } catch (error) {
        result.failure = error.message;
        break;
      }
      result.completed += 1;
    }
  } finally {
    // The browser tells of our own edits after they are done.
    setTimeout(() => { applying -= 1; }, 200);
  }
  applyResults.set(request.id, result);
  return Object.assign({type: "applied", id: request.id}, result);
}

function applyResult(request) {
  const stored = applyResults.get(request.apply);
  if (!stored) return {type: "applyResult", id: request.id, found: false};
  return Object.assign({type: "applyResult", id: request.id, found: true}, stored);
}

async function renewProfile() {
  const previous = profile;
  profile = crypto.randomUUID();
  await chrome.storage.local.set({profile});
  return {type: "hello", profile, version: version(), renewedFrom: previous};
}

async function testCreate(request) {
  const node = await chrome.bookmarks.create({parentId: request.parentId, title: request.title, url: request.url});
  return {type: "applied", id: request.id, created: {byHand: node.id}, completed: 1, skipped: [],
          written: {[node.id]: written(node)}};
}

async function answer(request) {
  switch (request.type) {
    case "ping": return pong(request.id);
    case "getTree": return tree(request.id);
    case "canonicalize": return canonical(request);
    case "apply": return apply(request);
    case "getApplyResult": return applyResult(request);
    case "renewProfile": return renewProfile();
    case "reload":
      chrome.runtime.reload();
      return null;
    case "testCreate": return testCreate(request);
    default: {
      const message = {type: "error", message: "Unknown request: " + request.type};
      if (request.id !== undefined) message.id = request.id;
      return message;
    }
  }
}

// One request at a time, in the order they came, as the application sends them.
let queue = Promise.resolve();

function receive(request) {
  queue = queue.then(async () => {
    try {
      const reply = await answer(request);
      if (reply) send(reply);
    } catch (error) {
      const message = {type: "error", message: String(error && error.message ? error.message : error)};
      if (request && request.id !== undefined) message.id = request.id;
      send(message);
    }
  });
}

function bookmarksChanged() {
  if (applying > 0) return;
  clearTimeout(changeTimer);
  changeTimer = setTimeout(() => send({type: "changed"}), 300);
}

for (const event of [chrome.bookmarks.onCreated, chrome.bookmarks.onRemoved, chrome.bookmarks.onChanged,
                     chrome.bookmarks.onMoved, chrome.bookmarks.onChildrenReordered]) {
  event.addListener(bookmarksChanged);
}

async function connect() {
  profile = await profileID();
  port = chrome.runtime.connectNative(hostName);
  port.onMessage.addListener(receive);
  port.onDisconnect.addListener(() => {
    port = null;
  });
  send({type: "hello", profile, version: version()});
}

connect();
