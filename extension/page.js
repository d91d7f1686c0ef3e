// Page-world half of the page API: every <embed> or <object> of type
// "application/agent_zemko" gets the agent's eight methods and "version", under
// their names as written, in lower case and in upper case. Arguments are checked
// here as the plug-in checks them (a refused call throws); each element has its
// own callbacks and its own connection to the agent. Nothing is defined until
// the extension's isolated-world script has handed over its private port, and
// everything is taken away again when the host refuses the page's origin.
(function () {
  'use strict';

  const MIME_TYPE = 'application/agent_zemko';
  const PORT_EVENT = 'zemko-agent-port';
  const READY_EVENT = 'zemko-agent-ready';
  const KIND_SCAN = 100;
  const KIND_SELECT = 101;
  const KIND_PRINT = 103;
  const SCANNER_SELECTOR = 5;
  const MAX_API_KEY = 511;
  const MAX_PRINT_REQUEST = 2047;
  const FAX_TYPES = [1, 2];
  const SCAN_MODES = [1, 5];
  const NOT_SENT = -1;
  const SCAN_DONE = 6;
  const PRINT_DONE = 3;

  const prototypes = [HTMLEmbedElement.prototype, HTMLObjectElement.prototype];
  const encoder = new TextEncoder();
  const elements = new WeakMap();   // element -> its controller
  const controllers = new Map();    // element id -> controller
  const installed = [];
  let port = null;
  let version = '';
  let settings = {scan_mode: 1, selected_scanner: ''};
  let lastElement = 0;

  function refuse() {
    throw new TypeError('Error calling method on NPObject.');
  }

  // A number as the plug-in converts it: integers and doubles truncated toward
  // zero, anything else (and what does not fit 32 bits) -1.
  function toInt(value) {
    if (typeof value !== 'number')
      return -1;
    const whole = Math.trunc(value);
    return Number.isNaN(whole) || whole < -2147483648 || whole > 2147483647 ? -1 : whole;
  }

  function isText(value, maxBytes) {
    if (typeof value !== 'string')
      return false;
    const bytes = encoder.encode(value).length;
    return bytes >= 1 && bytes <= maxBytes;
  }

  function isObject(value) {
    return (typeof value === 'object' && value !== null) || typeof value === 'function';
  }

  // Seconds since 1970 plus the milliseconds of the current second.
  function newJobId() {
    const now = Date.now();
    return (Math.floor(now / 1000) + now % 1000) | 0;
  }

  function post(message) {
    if (port)
      port.postMessage(JSON.stringify(message));
  }

  // The argument of scan and print callbacks: read-only State, Info and
  // Description, under the same three spellings as the methods.
  function stateObject(state, info, description) {
    const object = {};
    [['State', state], ['Info', info], ['Description', description]].forEach(([name, value]) => {
      [name, name.toLowerCase(), name.toUpperCase()].forEach((spelling) => {
        Object.defineProperty(object, spelling, {value, enumerable: spelling === name});
      });
    });
    return Object.freeze(object);
  }

  function invoke(callback, argument) {
    if (typeof callback !== 'function')
      return;
    try {
      callback(argument);
    } catch (error) {
      console.error(error);
    }
  }

  function Controller() {
    this.id = String(++lastElement);
    this.callbacks = {};
    this.active = {scan: false, print: false};
    this.connected = false;
    this.methods = {};
  }

  Controller.prototype.call = function (method, args) {
    post({type: 'call', element: this.id, method, args});
  };

  Controller.prototype.deliver = function (message) {
    const state = message.state;
    if (message.kind === KIND_SCAN) {
      this.active.scan = !(state === SCAN_DONE || state < 0);
      invoke(this.callbacks.scan, stateObject(state, message.info, message.description));
    } else if (message.kind === KIND_PRINT) {
      this.active.print = !(state === PRINT_DONE || state < 0);
      invoke(this.callbacks.print, stateObject(state, 0, message.description));
    } else if (message.kind === KIND_SELECT) {
      invoke(this.callbacks.select, message.description);
    }
  };

  // The host went away: a job under way ends for the page with one -1.
  Controller.prototype.lost = function () {
    this.connected = false;
    if (this.active.scan)
      this.deliver({kind: KIND_SCAN, state: NOT_SENT, info: 0, description: ''});
    if (this.active.print)
      this.deliver({kind: KIND_PRINT, state: NOT_SENT, info: 0, description: ''});
  };

  const methods = {
    DoScan(controller, args) {
      if (args.length !== 4 || !isText(args[0], MAX_API_KEY))
        refuse();
      const messageId = toInt(args[1]);
      if (messageId < 0)
        refuse();
      const faxType = toInt(args[2]);
      if (!FAX_TYPES.includes(faxType))
        return undefined;
      if (!isObject(args[3]))
        refuse();
      const jobId = newJobId();
      controller.callbacks.scan = args[3];
      controller.active.scan = true;
      controller.call('DoScan', {jobId, apiKey: args[0], messageId, faxType});
      return jobId;
    },
    SelectScanner(controller, args) {
      if (args.length !== 2 || toInt(args[0]) !== SCANNER_SELECTOR || !isObject(args[1]))
        refuse();
      controller.callbacks.select = args[1];
      controller.call('SelectScanner', {});
    },
    GetScanMode() {
      return settings.scan_mode;
    },
    LoadDesktop(controller) {
      controller.call('LoadDesktop', {});
      if (!controller.connected)
        refuse();
    },
    GetSelectedScanner(controller, args) {
      if (args.length !== 1 || toInt(args[0]) !== SCANNER_SELECTOR)
        refuse();
      return settings.selected_scanner;
    },
    StopScan(controller, args) {
      if (args.length !== 1)
        refuse();
      const jobId = toInt(args[0]);
      if (jobId < 0)
        refuse();
      controller.call('StopScan', {jobId});
    },
    DoPrint(controller, args) {
      if (args.length !== 3 || !isText(args[0], MAX_API_KEY) || !isText(args[1], MAX_PRINT_REQUEST) ||
          !isObject(args[2]))
        refuse();
      controller.callbacks.print = args[2];
      controller.active.print = true;
      controller.call('DoPrint', {apiKey: args[0], printingRequest: args[1]});
    },
    SetScanMode(controller, args) {
      if (args.length !== 1)
        refuse();
      const mode = toInt(args[0]);
      if (!SCAN_MODES.includes(mode))
        refuse();
      settings = {scan_mode: mode, selected_scanner: mode === 1 ? '' : settings.selected_scanner};
      controller.call('SetScanMode', {mode});
    }
  };

  function isAgentElement(element) {
    return (element instanceof HTMLEmbedElement || element instanceof HTMLObjectElement) &&
      String(element.type).toLowerCase() === MIME_TYPE;
  }

  function controllerOf(element) {
    let controller = elements.get(element);
    if (!controller) {
      controller = new Controller();
      elements.set(element, controller);
      controllers.set(controller.id, controller);
    }
    return controller;
  }

  function methodOf(element, name) {
    const controller = controllerOf(element);
    if (!controller.methods[name]) {
      controller.methods[name] = function () {
        return methods[name](controller, arguments);
      };
    }
    return controller.methods[name];
  }

  function define(spelling, getter) {
    prototypes.forEach((prototype) => {
      Object.defineProperty(prototype, spelling, {
        configurable: true,
        get() {
          return isAgentElement(this) ? getter(this) : undefined;
        }
      });
    });
    installed.push(spelling);
  }

  function spellings(name) {
    return [...new Set([name, name.toLowerCase(), name.toUpperCase()])];
  }

  function install() {
    Object.keys(methods).forEach((name) => {
      spellings(name).forEach((spelling) => define(spelling, (element) => methodOf(element, name)));
    });
    spellings('version').forEach((spelling) => define(spelling, () => version));
  }

  function uninstall() {
    installed.splice(0).forEach((spelling) => {
      prototypes.forEach((prototype) => delete prototype[spelling]);
    });
    controllers.clear();
    if (port)
      port.close();
    port = null;
  }

  function receive(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch (error) {
      return;
    }
    if (message.type === 'refused') {
      uninstall();
    } else if (message.type === 'hello' || message.type === 'settings') {
      settings = message.settings;
    } else if (message.type === 'state' || message.type === 'connection') {
      const controller = controllers.get(message.element);
      if (controller && message.type === 'state')
        controller.deliver(message);
      else if (controller)
        controller.connected = message.connected;
    } else if (message.type === 'host-gone') {
      controllers.forEach((controller) => controller.lost());
    } else if (message.type === 'error') {
      console.warn('zemko agent: ' + message.message);
    }
  }

  function takePort(event) {
    if (port || !event.ports || event.ports.length !== 1)
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    window.removeEventListener(PORT_EVENT, takePort, true);
    port = event.ports[0];
    version = String(event.data);
    port.onmessage = (message) => receive(message.data);
    install();
  }

  window.addEventListener(PORT_EVENT, takePort, true);
  window.dispatchEvent(new CustomEvent(READY_EVENT));
})();
