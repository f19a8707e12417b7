#include "bridge_script.hpp"

namespace murkline::app {

std::string_view bridge_script() {
    static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__MURKLINE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.murkline : undefined;
  const listeners = new Map();
  let nextListenerId = 1;

  const invoke = (name, args) => {
    if (!channel) return Promise.reject('the shell bridge is unavailable');
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage({ name: String(name), args: text }).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      (e) => { throw (e && e.message) ? e.message : String(e); });
  };

  const listen = (eventName, handler) => {
    const name = String(eventName);
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const id = nextListenerId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    const unlisten = () => {
      const forName = listeners.get(name);
      if (forName) forName.delete(id);
    };
    return Promise.resolve(unlisten);
  };

  const emit = (eventName, payload) => {
    const forName = listeners.get(String(eventName));
    if (!forName) return;
    for (const handler of Array.from(forName.values())) {
      try {
        handler({ event: String(eventName), payload: payload === undefined ? null : payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  Object.defineProperty(window, '__MURKLINE__', {
    value: Object.freeze({ invoke, listen, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
    return kScript;
}

}  // namespace murkline::app
