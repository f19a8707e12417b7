// The shell's page bridge as the page sees it, answered with recorded data
// from the real command layer. Runs inside the browser before the page's own
// scripts (injected by page_harness.js), installed as window.__MURKLINE__.
//
// Tests steer it through window.__fakeShell: they read the calls made, set
// dialog answers, hold a command's answer until they release it, make the next
// call of a command fail, and emit shell events.
'use strict';

function installFakeShell(config) {
  const listeners = new Map();
  const calls = [];
  const holds = new Map();   // command -> number of next calls to hold
  const held = [];           // { name, resolve, reject }
  const failures = new Map(); // command -> list of error texts for the next calls
  const images = config.images; // path -> { png: data URL, width, height }
  const snapshots = new Set();
  let revision = 0;
  let current = null;         // { revision, path, png, width, height }
  let pending = config.pendingOpen || null;

  const answers = {
    dialogOpen: null,
    dialogSave: null,
    dialogAsk: false,
    clipboardImage: null,
  };

  // The page is served over plain http here, where randomUUID is missing.
  const uuid = () => {
    const b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
  };

  function imageInfo(path, image) {
    revision += 1;
    current = { revision, path, png: image.png, width: image.width, height: image.height };
    return { revision, width: image.width, height: image.height, data_url: image.png, path };
  }

  function requireRevision(asked, changedText) {
    if (!current) throw 'No image loaded';
    if (asked !== current.revision) throw changedText;
  }

  // The recorded plan for a profile, with the program's fresh ids of every scan.
  function plan(profileId, allowlist) {
    const recorded = config.plans[profileId] || config.plans[config.defaultProfile];
    const allowed = new Set(allowlist || []);
    return recorded
      .filter((r) => !(r.value && allowed.has(r.value)))
      .map((r) => Object.assign(JSON.parse(JSON.stringify(r)), { id: uuid() }));
  }

  // Burns the regions into the current image the simple way: a filled box per
  // region, grey for the reversible styles. Enough for the page, which only
  // shows what it is sent.
  function burn(regions) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = current.width;
        canvas.height = current.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const fills = { black: '#000', white: '#fff', grey: '#808080' };
        for (const r of regions) {
          if (r.is_protected) continue;
          const kind = r.style && r.style.kind;
          ctx.fillStyle = kind === 'blur' || kind === 'pixelate'
            ? '#5a5a5a' : (fills[r.style && r.style.fill] || '#000');
          ctx.fillRect(r.x, r.y, r.w, r.h);
        }
        resolve(canvas.toDataURL('image/png'));
      };
      img.onerror = () => reject('the image could not be decoded');
      img.src = current.png;
    });
  }

  const handlers = {
    set_tray_labels: () => null,
    profiles: () => config.profiles,
    take_pending_open: () => {
      const path = pending;
      pending = null;
      return path;
    },
    ocr_ready: () => true,
    open_image: ({ path }) => {
      if (!Object.prototype.hasOwnProperty.call(images, path)) throw config.errors.openMissing.replace('{path}', path);
      return imageInfo(path, images[path]);
    },
    paste_image: () => {
      if (!answers.clipboardImage) throw config.errors.noClipboardImage;
      return imageInfo('(clipboard)', images[answers.clipboardImage]);
    },
    capture_screenshot: () => { throw config.errors.captureCancelled; },
    chrome_scrub_presets: () => {
      if (!current) throw 'No image loaded';
      return config.presets;
    },
    analyze: ({ revision: asked, profileId, allowlist }) => {
      requireRevision(asked, config.errors.analyzeChanged);
      return plan(profileId || config.defaultProfile, allowlist);
    },
    burn_preview: async ({ revision: asked, regions }) => {
      requireRevision(asked, config.errors.previewChanged);
      return burn(regions);
    },
    prepare_export: async ({ revision: asked, regions }) => {
      requireRevision(asked, config.errors.exportChanged);
      const id = uuid();
      snapshots.add(id);
      return { id, data_url: await burn(regions) };
    },
    export_image: ({ snapshotId }) => {
      if (!snapshots.has(snapshotId)) throw config.errors.snapshotGone;
      return null;
    },
    copy_redacted: ({ snapshotId }) => {
      if (!snapshots.has(snapshotId)) throw config.errors.snapshotGone;
      return null;
    },
    finish_export: ({ snapshotId }) => {
      snapshots.delete(snapshotId);
      return null;
    },
    session_csv: () => 'label,code,key,value,category\n',
    write_text_file: () => null,
    session_clear: () => null,
    dialog_open: () => answers.dialogOpen,
    dialog_save: () => answers.dialogSave,
    dialog_ask: () => answers.dialogAsk,
    dialog_message: () => null,
  };

  function answer(name, args) {
    const failing = failures.get(name);
    if (failing && failing.length) return Promise.reject(failing.shift());
    if (!Object.prototype.hasOwnProperty.call(handlers, name)) return Promise.reject(`unknown command ${name}`);
    try {
      return Promise.resolve(handlers[name](args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function invoke(name, args) {
    const copy = JSON.parse(JSON.stringify(args === undefined ? {} : args));
    calls.push({ name: String(name), args: copy });
    const holding = holds.get(name) || 0;
    if (holding > 0) {
      holds.set(name, holding - 1);
      return new Promise((resolve, reject) => {
        held.push({ name, go: () => answer(name, copy).then(resolve, reject) });
      });
    }
    return answer(name, copy);
  }

  function listen(eventName, handler) {
    const name = String(eventName);
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    return Promise.resolve(() => {});
  }

  function emit(eventName, payload) {
    for (const handler of listeners.get(String(eventName)) || []) {
      handler({ event: String(eventName), payload: payload === undefined ? null : payload });
    }
  }

  Object.defineProperty(window, '__MURKLINE__', {
    value: Object.freeze({ invoke, listen, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  window.__fakeShell = {
    calls,
    answers,
    emit,
    count: (name) => calls.filter((c) => c.name === name).length,
    last: (name) => {
      for (let i = calls.length - 1; i >= 0; i -= 1) if (calls[i].name === name) return calls[i].args;
      return undefined;
    },
    names: () => calls.map((c) => c.name),
    hold(name, times = 1) { holds.set(name, (holds.get(name) || 0) + times); },
    heldCount: (name) => held.filter((h) => h.name === name).length,
    // Lets the oldest held call of a command go on.
    release(name) {
      const i = held.findIndex((h) => h.name === name);
      if (i < 0) throw new Error(`no held call of ${name}`);
      held.splice(i, 1)[0].go();
    },
    failNext(name, text) {
      if (!failures.has(name)) failures.set(name, []);
      failures.get(name).push(text);
    },
    listening: (name) => (listeners.get(name) || []).length > 0,
  };
}

if (typeof module !== 'undefined' && module.exports) module.exports = { installFakeShell };
