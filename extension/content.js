// Isolated-world half of the page API. Hands the page-world script one end of a
// private MessageChannel as both are injected, then relays between that channel
// and the background. Only the call messages of the page API pass. The host is
// greeted (and so started, with the agent) as soon as the frame holds an agent
// element, well before its first call; frames without one never reach it.
(function () {
  'use strict';

  // The extension may put this script again into a frame that already has it.
  if (globalThis.zemkoAgentFrame)
    return;
  globalThis.zemkoAgentFrame = true;

  const api = globalThis.browser || globalThis.chrome;
  const PORT_EVENT = 'zemko-agent-port';
  const READY_EVENT = 'zemko-agent-ready';
  const ELEMENTS = 'embed[type="application/agent_zemko" i], object[type="application/agent_zemko" i]';
  const channel = new MessageChannel();
  let background = null;
  let greeted = false;
  let refused = false;

  // A refused frame lets go of the extension for good: it hears nothing more.
  function toPage(message) {
    channel.port1.postMessage(JSON.stringify(message));
    if (message.type === 'refused') {
      refused = true;
      background.disconnect();
      background = null;
    }
  }

  function toBackground(message) {
    if (refused)
      return;
    if (!background) {
      background = api.runtime.connect({name: 'zemko-frame'});
      background.onMessage.addListener(toPage);
      background.onDisconnect.addListener(() => {
        background = null;
        toPage({type: 'host-gone'});
      });
    }
    background.postMessage(message);
  }

  channel.port1.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    if (!message || message.type !== 'call' || typeof message.element !== 'string' ||
        typeof message.method !== 'string')
      return;
    greet();
    toBackground({type: 'call', element: message.element, method: message.method,
                  args: typeof message.args === 'object' && message.args ? message.args : {}});
  };

  // The page-world script takes the port by cancelling the event; it may not be
  // there yet, in which case it announces itself when it is.
  function handOver() {
    const event = new MessageEvent(PORT_EVENT, {ports: [channel.port2], cancelable: true});
    return !window.dispatchEvent(event);
  }

  if (!handOver()) {
    window.addEventListener(READY_EVENT, function ready() {
      if (handOver())
        window.removeEventListener(READY_EVENT, ready, true);
    }, true);
  }

  function greet() {
    if (!greeted) {
      greeted = true;
      toBackground({type: 'hello'});
    }
  }

  function greetOnceAnElementIsThere() {
    if (document.querySelector(ELEMENTS))
      return greet();
    const watcher = new MutationObserver((mutations) => {
      const found = mutations.some((mutation) => Array.prototype.some.call(mutation.addedNodes, (node) =>
        node.nodeType === Node.ELEMENT_NODE && (node.matches(ELEMENTS) || node.querySelector(ELEMENTS))));
      if (found) {
        watcher.disconnect();
        greet();
      }
    });
    watcher.observe(document, {childList: true, subtree: true});
  }

  greetOnceAnElementIsThere();
})();
