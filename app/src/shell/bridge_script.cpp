#include "bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace murkline::app {
namespace {

// Whether the document is as the web view starts it, an empty root: every
// script of the page, and every frame inside it, lives below the root, so
// while it is empty only the two halves can have run.
constexpr std::string_view kStillEmpty = R"JS(
  const stillEmpty = () => {
    const root = document.documentElement;
    return root === null || root.firstChild === null;
  };
)JS";

// Wraps a half's body with the names both halves and the shell agree on.
std::string with_names(std::string_view body) {
    auto quoted = [](std::string_view text) { return nlohmann::json(std::string(text)).dump(); };
    return "(() => {\n'use strict';\nconst HANDLER = " + quoted(kBridgeHandlerName) +
           ";\nconst PORT_EVENT = " + quoted(kBridgePortEvent) + ";\nconst READY_EVENT = " + quoted(kBridgeReadyEvent) +
           ";\n" + std::string(kStillEmpty) + std::string(body) + "})();\n";
}

// The page's half. It keeps its end of the channel to itself and hands the
// other end over only while the document is still empty, so nothing of the
// page, and no frame inside it, can be handed it.
constexpr std::string_view kPageHalf = R"JS(
  if (window.__MURKLINE__) return;
  const channel = new MessageChannel();
  const port = channel.port1;
  const pending = new Map();
  let nextCallId = 1;
  let relayed = false;

  const offer = () => {
    if (relayed || !stillEmpty()) return;
    const event = new MessageEvent(PORT_EVENT, { ports: [channel.port2], cancelable: true });
    relayed = !window.dispatchEvent(event);
    if (relayed) window.removeEventListener(READY_EVENT, offer);
  };
  window.addEventListener(READY_EVENT, offer);
  offer();

  port.onmessage = (event) => {
    const answer = event.data;
    if (!answer || typeof answer !== 'object') return;
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (typeof answer.reply === 'string') call.resolve(answer.reply);
    else call.reject(String(answer.error));
  };

  const post = (name, text) => new Promise((resolve, reject) => {
    const id = nextCallId++;
    pending.set(id, { resolve, reject });
    port.postMessage({ id, name, args: text });
  });

  const listeners = new Map();
  let nextListenerId = 1;

  const invoke = (name, args) => {
    if (!relayed) return Promise.reject('the shell bridge is unavailable');
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(String(name), text).then(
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
)JS";

// The relay's half, in the bridge's world, the only one with the handler. It
// takes one port, offered while the document is still empty, and never
// listens for another.
constexpr std::string_view kRelayHalf = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers ? handlers[HANDLER] : undefined;
  if (!handler) return;

  const serve = (port) => {
    port.onmessage = (event) => {
      const call = event.data;
      if (!call || typeof call !== 'object') return;
      const id = call.id;
      let sent;
      try {
        sent = handler.postMessage({ name: String(call.name), args: String(call.args) });
      } catch (e) {
        sent = Promise.reject(e);
      }
      sent.then(
        (reply) => port.postMessage({ id, reply: String(reply) }),
        (e) => port.postMessage({ id, error: (e && e.message) ? e.message : String(e) }));
    };
  };

  let taken = false;
  const take = (event) => {
    if (taken || !stillEmpty()) return;
    const ports = event.ports;
    if (!ports || ports.length !== 1) return;
    taken = true;
    window.removeEventListener(PORT_EVENT, take, true);
    event.preventDefault();
    event.stopImmediatePropagation();
    serve(ports[0]);
  };
  window.addEventListener(PORT_EVENT, take, true);
  window.dispatchEvent(new Event(READY_EVENT));
)JS";

}  // namespace

const std::string& bridge_script() {
    static const std::string script = with_names(kPageHalf);
    return script;
}

const std::string& bridge_relay_script() {
    static const std::string script = with_names(kRelayHalf);
    return script;
}

}  // namespace murkline::app
