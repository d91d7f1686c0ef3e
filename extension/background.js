// Relays between the frames' content scripts and the native host "zemko_agent".
// The page's origin is taken from what the browser says about the sender, never
// from the page, and goes with every message so the host can judge it.
'use strict';

const api = globalThis.browser || globalThis.chrome;
const HOST_NAME = 'zemko_agent';
const FRAME_PORT = 'zemko-frame';
const FROM_FRAMES = new Set(['hello', 'call']);
// Set by content.js in the isolated world of every frame that has the page API.
const FRAME_MARK = 'zemkoAgentFrame';

const frames = new Map();  // frame id -> the runtime port of that frame's content script
let host = null;
let lastFrame = 0;

// A sandboxed frame has an opaque origin ("null") whatever its URL says: it is
// refused (""). The URL stands in only for local files, whose origin browsers
// spell in their own ways, and where the browser gives no origin at all.
function senderOrigin(sender) {
  let url;
  try {
    url = new URL(sender.url || (sender.tab && sender.tab.url) || '');
  } catch (error) {
    return '';
  }
  if (sender.origin === 'null')
    return '';
  if (url.protocol === 'file:')
    return 'file://';
  return sender.origin || (url.origin === 'null' ? '' : url.origin);
}

// Everything the host says is for one frame; a frame it refuses drops its link.
function fromHost(message) {
  const port = frames.get(message.frame);
  if (port)
    port.postMessage(message);
}

function hostGone() {
  host = null;
  frames.forEach((port) => port.postMessage({type: 'host-gone'}));
}

function toHost(message) {
  if (!host) {
    host = api.runtime.connectNative(HOST_NAME);
    host.onMessage.addListener(fromHost);
    host.onDisconnect.addListener(hostGone);
  }
  host.postMessage(message);
}

api.runtime.onConnect.addListener((port) => {
  if (port.name !== FRAME_PORT || !port.sender)
    return;
  const origin = senderOrigin(port.sender);
  if (!origin) {
    port.postMessage({type: 'refused'});
    return;
  }
  const frame = String(++lastFrame);
  frames.set(frame, port);
  port.onMessage.addListener((message) => {
    if (message && FROM_FRAMES.has(message.type))
      toHost(Object.assign({}, message, {frame, origin}));
  });
  port.onDisconnect.addListener(() => {
    frames.delete(frame);
    if (host)
      host.postMessage({type: 'close', frame});
  });
});

// A page opened before the extension was active (the browser's first start after
// the install, a session the browser restores while it still starts the extension)
// got none of the content scripts: both halves go into each of its frames now, so
// its later calls work without a reload. Frames that have them already are left alone.
// A sandboxed frame may get them too: the page-world script leaves it without the API.
function hasPageApi(mark) {
  return Boolean(globalThis[mark]);
}

async function bringApiToTab(tab) {
  const probes = await api.scripting.executeScript({
    target: {tabId: tab.id, allFrames: true}, func: hasPageApi, args: [FRAME_MARK], injectImmediately: true});
  const frameIds = probes.filter((probe) => probe.result === false).map((probe) => probe.frameId);
  if (frameIds.length === 0)
    return;
  const target = {tabId: tab.id, frameIds};
  await api.scripting.executeScript({target, files: ['page.js'], world: 'MAIN', injectImmediately: true});
  await api.scripting.executeScript({target, files: ['content.js'], injectImmediately: true});
}

// Tabs the extension may not enter (the browser's own pages) refuse the probe.
async function bringApiToOpenPages() {
  const tabs = await api.tabs.query({});
  await Promise.all(tabs.map((tab) => bringApiToTab(tab).catch(() => {})));
}

api.runtime.onInstalled.addListener(bringApiToOpenPages);
api.runtime.onStartup.addListener(bringApiToOpenPages);
