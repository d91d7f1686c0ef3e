// Isolated-world half of the page API. Hands the page-world script one end of a
// private MessageChannel as both are injected, then relays between that channel
// and the background. Only the call messages of the page API pass.
(function () {
  'use strict';

  const api = globalThis.browser || globalThis.chrome;
  const PORT_EVENT = 'zemko-agent-port';
  const READY_EVENT = 'zemko-agent-ready';
  const channel = new MessageChannel();
  let background = null;

  function toPage(message) {
    channel.port1.postMessage(JSON.stringify(message));
  }

  function toBackground(message) {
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
    toBackground({type: 'call', element: message.element, method: message.method,
                  args: typeof message.args === 'object' && message.args ? message.args : {}});
  };

  // The page-world script takes the port by cancelling the event; it may not be
  // there yet, in which case it announces itself when it is.
  function handOver() {
    const event = new MessageEvent(PORT_EVENT, {
      data: api.runtime.getManifest().version, ports: [channel.port2], cancelable: true});
    return !window.dispatchEvent(event);
  }

  if (!handOver()) {
    window.addEventListener(READY_EVENT, function ready() {
      if (handOver())
        window.removeEventListener(READY_EVENT, ready, true);
    }, true);
  }
  toBackground({type: 'hello'});
})();
