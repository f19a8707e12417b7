// The page bridge: the one place that touches the shell's global object.
(function (page) {
  'use strict';

  function makeBridge(globalObj) {
    const native = globalObj && globalObj.__MURKLINE__;
    const present = !!(native && typeof native.invoke === 'function');
    const canListen = !!(native && typeof native.listen === 'function');
    return {
      present,
      canListen,
      invoke(name, args) {
        if (!present) return Promise.reject('The Murkline bridge is not available');
        try {
          return Promise.resolve(native.invoke(name, args === undefined ? {} : args));
        } catch (e) {
          return Promise.reject(e);
        }
      },
      listen(eventName, handler) {
        if (!canListen) return Promise.resolve(() => {});
        try {
          return Promise.resolve(native.listen(eventName, (event) =>
            handler(event && typeof event === 'object' && 'payload' in event ? event.payload : event)));
        } catch (e) {
          return Promise.reject(e);
        }
      },
    };
  }

  function randomUuid(cryptoObj) {
    if (cryptoObj && typeof cryptoObj.randomUUID === 'function') return cryptoObj.randomUUID();
    const bytes = new Uint8Array(16);
    if (cryptoObj && typeof cryptoObj.getRandomValues === 'function') cryptoObj.getRandomValues(bytes);
    else for (let i = 0; i < 16; i += 1) bytes[i] = Math.floor(Math.random() * 256);
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  }

  page.bridge = { makeBridge, randomUuid };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
