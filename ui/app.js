// The review page: start-up, image intake, scans, the canvas editor, the
// region list and inspector, keyboard, translations and the export flows.
//
// The file has three layers:
//   1. pure helpers (text, keys, geometry, history, list grouping), loadable
//      in Node for the tests;
//   2. `createApp(env)`: the page state and every flow, reaching the program
//      only through `env.bridge` and the screen only through `env.view`;
//   3. the DOM view and the boot code, run only inside the page.
(function (root) {
  'use strict';

  const ReviewDecisions = root.ReviewDecisions ||
    (typeof require === 'function' ? require('./review.js').ReviewDecisions : null);

  // ---------------------------------------------------------------------------
  // Constants

  const HANDLE = 8;
  const SWEEP_MS = 950;
  const FADE_MS = 150;
  const UNDO_LIMIT = 100;
  const MIN_SCALE = 0.05;
  const MAX_SCALE = 8;
  const COLORS = {
    burn: '#ec8a3a',
    burnLight: '#f2b483',
    keep: '#46c46e',
    select: '#eef0f3',
  };
  const THEMES = ['midnight', 'daylight', 'hacker'];
  const LANGUAGES = [
    ['system', null],
    ['en', 'English'],
    ['de-DE', 'Deutsch'],
    ['es-MX', 'Español (México)'],
    ['fr-FR', 'Français'],
    ['it', 'Italiano'],
    ['nl-NL', 'Nederlands'],
    ['pt-BR', 'Português (Brasil)'],
    ['ja', '日本語'],
    ['ko', '한국어'],
    ['zh-Hant', '繁體中文'],
  ];
  const SHIPPED = LANGUAGES.slice(1).map((entry) => entry[0]);
  const STORE_LANGUAGE = 'murkline.appLanguage';
  const STORE_THEME = 'murkline.theme';
  const STORE_PANEL = 'murkline.panel.';
  const PANELS = ['regions', 'inspector'];
  const STYLE_KINDS = ['solid', 'labeled', 'blur', 'pixelate'];
  const FILLS = ['black', 'white', 'grey'];
  const SNIP_ERROR = 'Could not open the screen snip tool';
  const SNIP_HINT = 'Could not open the screen snip tool. Capture with your desktop\'s screenshot tool, then paste into Murkline with Ctrl+V.';
  const PRIVATE_KEY_NOTE = ' · Private key: review the full block, including clipped lines.';
  const BUSY_STATUS = 'Wait for loading, scanning, or the current export to finish.';
  const SCAN_FAILED_QUESTION = 'Automatic detection failed. Have you reviewed every sensitive area and want to export your manual redactions?';
  const COPY_FAILED_STATUS = 'Image saved; clipboard copy failed. You can retry Copy.';
  const HANDLE_KEYS = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
  const HANDLE_CURSORS = {
    nw: 'nwse-resize', se: 'nwse-resize',
    ne: 'nesw-resize', sw: 'nesw-resize',
    n: 'ns-resize', s: 'ns-resize',
    e: 'ew-resize', w: 'ew-resize',
  };

  // ---------------------------------------------------------------------------
  // Text helpers

  function escapeHtml(text) {
    return String(text == null ? '' : text)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  // Characters are counted as code points so a value never gets split
  // inside a surrogate pair.
  function chars(text) {
    return Array.from(String(text));
  }

  function mask(value) {
    if (!value) return '';
    const c = chars(value);
    if (c.length <= 6) return '•'.repeat(c.length);
    return c.slice(0, 2).join('') + '•••' + c.slice(-2).join('');
  }

  function maskedMatch(value) {
    return '•'.repeat(Math.min(chars(value).length, 24));
  }

  function shortValue(value) {
    const c = chars(value);
    return c.length > 16 ? c.slice(0, 16).join('') + '…' : String(value);
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function deepCopy(value) {
    return JSON.parse(JSON.stringify(value));
  }

  // Looks a key up in a dictionary and fills its placeholders in one pass, so
  // a value that itself contains "{name}" is never expanded again.
  function translate(dictionary, key, values) {
    let text = key;
    if (dictionary && Object.prototype.hasOwnProperty.call(dictionary, key) &&
        typeof dictionary[key] === 'string') {
      text = dictionary[key];
    }
    if (!values) return text;
    return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) =>
      (Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole));
  }

  // Keeps the string entries of a parsed dictionary; anything else is no
  // dictionary at all.
  function cleanDictionary(parsed) {
    const out = Object.create(null);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return out;
    for (const key of Object.keys(parsed)) {
      if (typeof parsed[key] === 'string') out[key] = parsed[key];
    }
    return out;
  }

  function resolveSystemLanguage(tags) {
    const list = (tags || []).filter((tag) => typeof tag === 'string' && tag !== '');
    if (list.length === 0) list.push('en');
    for (const raw of list) {
      const tag = raw.toLowerCase();
      const exact = SHIPPED.find((code) => code.toLowerCase() === tag);
      if (exact) return exact;
      if (/^zh-(hant|tw|hk|mo)/.test(tag)) return 'zh-Hant';
      if (tag.startsWith('zh')) continue;
      const primary = tag.split('-')[0];
      const near = SHIPPED.find((code) => code.toLowerCase().split('-')[0] === primary);
      if (near) return near;
    }
    return 'en';
  }

  function languageCode(choice, systemTags) {
    if (choice === 'system') return resolveSystemLanguage(systemTags);
    return SHIPPED.includes(choice) ? choice : 'en';
  }

  function storedTheme(value) {
    return THEMES.includes(value) ? value : 'midnight';
  }

  // The program's error texts are shown through the dictionary; the capture
  // tool's failure becomes its translated hint.
  function tError(message, t) {
    const text = errorText(message);
    if (text.includes(SNIP_ERROR)) return t(SNIP_HINT);
    return t(text);
  }

  function intakeFailureStatus(message, t) {
    const text = errorText(message);
    if (text.includes('CANCELLED')) return t('Capture cancelled');
    if (text.includes('No image on the clipboard')) return t('No image on the clipboard');
    return tError(text, t);
  }

  function scanStatus(regions, profileText, t) {
    const n = regions.length;
    let text;
    if (n === 0) text = t('No detections — review manually before exporting');
    else if (n === 1) text = t('1 detection · {profile}', { profile: profileText });
    else text = t('{n} detections · {profile}', { n, profile: profileText });
    if (regions.some((r) => r && r.category === 'privateKey')) text += PRIVATE_KEY_NOTE;
    return text;
  }

  function suggestedExportPath(path, nowMs) {
    const base = path && !path.startsWith('(') ? path : 'Screenshot';
    return base.replace(/\.(png|jpg|jpeg)$/i, '') + '-redacted-' + nowMs + '.png';
  }

  function exportFormatFor(path) {
    return /\.(jpg|jpeg)$/i.test(path) ? 'jpeg' : 'png';
  }

  function fileName(path) {
    const parts = String(path).split(/[\\/]/);
    return parts[parts.length - 1];
  }

  // A dialog answers a path text, an object with a path, or a list of them.
  function pickPath(result) {
    if (Array.isArray(result)) return result.length ? pickPath(result[0]) : null;
    if (typeof result === 'string') return result || null;
    if (result && typeof result === 'object' && typeof result.path === 'string') {
      return result.path || null;
    }
    return null;
  }

  // ---------------------------------------------------------------------------
  // Keyboard map: decides what a key press does. `ev` carries code, key,
  // ctrlKey, metaKey, shiftKey, altKey and repeat; `ctx` the page's situation.

  function keyAction(ev, ctx) {
    const mod = !!(ev.ctrlKey || ev.metaKey);
    const code = ev.code;
    const key = ev.key;
    if (ctx.exporting) return { action: null, prevent: true };
    if (ctx.confirmOpen) {
      return { action: key === 'Escape' ? 'cancelConfirm' : null, prevent: false };
    }
    if (mod && ev.shiftKey && code === 'KeyE') return { action: 'export', prevent: true };
    if (mod && ev.shiftKey && code === 'Digit2') return { action: 'capture', prevent: true };
    if (mod && ev.altKey && code === 'KeyI') return { action: 'toggleInspector', prevent: true };
    if (mod && code === 'KeyO') return { action: 'open', prevent: true };
    if (ctx.inTextField) return { action: null, prevent: false };
    if (mod && code === 'KeyV') return { action: 'paste', prevent: true };
    if (mod && code === 'KeyC' && !ctx.textSelected) return { action: 'copy', prevent: true };
    if (mod && code === 'KeyZ' && !ev.shiftKey) return { action: 'undo', prevent: true };
    if (mod && ((code === 'KeyZ' && ev.shiftKey) || code === 'KeyY')) {
      return { action: 'redo', prevent: true };
    }
    if (mod && code === 'Digit0') return { action: 'fit', prevent: true };
    if (mod && (code === 'Equal' || code === 'NumpadAdd')) return { action: 'zoomIn', prevent: true };
    if (mod && (code === 'Minus' || code === 'NumpadSubtract')) {
      return { action: 'zoomOut', prevent: true };
    }
    if (mod && code === 'KeyA') return { action: 'selectAll', prevent: true };
    if (code === 'Space') return { action: ev.repeat ? null : 'previewOn', prevent: true };
    if ((key === 'Delete' || key === 'Backspace') && ctx.hasSelection) {
      return { action: 'delete', prevent: false };
    }
    const digit = /^Digit([1-4])$/.exec(code || '');
    if (digit && !mod && !ev.altKey && ctx.hasSelection) {
      return { action: 'style:' + STYLE_KINDS[Number(digit[1]) - 1], prevent: false };
    }
    if (key === 'Escape') return { action: 'escape', prevent: false };
    return { action: null, prevent: false };
  }

  // ---------------------------------------------------------------------------
  // Geometry (image pixels unless named screen)

  function clampScale(s) {
    if (!Number.isFinite(s)) return 1;
    return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));
  }

  function fitScale(areaW, areaH, imgW, imgH) {
    if (!(imgW > 0) || !(imgH > 0)) return 1;
    return Math.min(1, (areaW - 40) / imgW, (areaH - 40) / imgH);
  }

  function normRect(a, b) {
    return {
      x: Math.min(a.x, b.x),
      y: Math.min(a.y, b.y),
      w: Math.abs(b.x - a.x),
      h: Math.abs(b.y - a.y),
    };
  }

  function contains(region, pt) {
    return pt.x >= region.x && pt.x <= region.x + region.w &&
      pt.y >= region.y && pt.y <= region.y + region.h;
  }

  // The topmost region (last in the list) under a point, edges inclusive.
  function hitRegion(regions, pt) {
    for (let i = regions.length - 1; i >= 0; i -= 1) {
      if (contains(regions[i], pt)) return regions[i];
    }
    return null;
  }

  // Handle centres of a region in screen pixels, in hit-test order.
  function handlePoints(region, scale) {
    const x0 = region.x * scale;
    const y0 = region.y * scale;
    const x1 = (region.x + region.w) * scale;
    const y1 = (region.y + region.h) * scale;
    const xm = (x0 + x1) / 2;
    const ym = (y0 + y1) / 2;
    const at = { nw: [x0, y0], n: [xm, y0], ne: [x1, y0], e: [x1, ym],
      se: [x1, y1], s: [xm, y1], sw: [x0, y1], w: [x0, ym] };
    return HANDLE_KEYS.map((key) => ({ key, x: at[key][0], y: at[key][1] }));
  }

  // The handle under a point given in image pixels; each handle's hit area is
  // its square grown by 2 screen pixels on every side.
  function hitHandle(region, pt, scale) {
    const half = HANDLE / 2 + 2;
    const sx = pt.x * scale;
    const sy = pt.y * scale;
    for (const h of handlePoints(region, scale)) {
      if (Math.abs(sx - h.x) <= half && Math.abs(sy - h.y) <= half) return h.key;
    }
    return null;
  }

  // Moves the edges a handle names to the pointer; dragging past the opposite
  // edge flips the rectangle; width and height stay at least 2.
  function resizeRect(orig, handle, pt) {
    let left = orig.x;
    let right = orig.x + orig.w;
    let top = orig.y;
    let bottom = orig.y + orig.h;
    if (handle.includes('w')) left = pt.x;
    if (handle.includes('e')) right = pt.x;
    if (handle.includes('n')) top = pt.y;
    if (handle.includes('s')) bottom = pt.y;
    return {
      x: Math.min(left, right),
      y: Math.min(top, bottom),
      w: Math.max(2, Math.abs(right - left)),
      h: Math.max(2, Math.abs(bottom - top)),
    };
  }

  function sweepPosition(elapsedMs) {
    const r = Math.min(1, Math.max(0, elapsedMs / SWEEP_MS));
    return 1 - Math.pow(1 - r, 2.2);
  }

  // One animation step; answers whether another frame is needed.
  function advanceFrame(state, dt, reducedMotion) {
    if (!reducedMotion) state.dashPhase = (state.dashPhase + dt * 0.018) % 10;
    if (state.processing) state.scanPhase = (state.scanPhase + dt * 0.00036) % 1;
    const step = dt / FADE_MS;
    if (state.burnProgress < state.burnTarget) {
      state.burnProgress = Math.min(state.burnTarget, state.burnProgress + step);
    } else if (state.burnProgress > state.burnTarget) {
      state.burnProgress = Math.max(state.burnTarget, state.burnProgress - step);
    }
    if (!state.img) return false;
    if (state.processing || state.sweep >= 0) return true;
    if (state.burnProgress !== state.burnTarget) return true;
    return !reducedMotion && state.burnProgress < 1 &&
      state.regions.some((r) => !r.is_protected);
  }

  // ---------------------------------------------------------------------------
  // History: snapshots are the JSON text of the whole region list.

  // Pushes a snapshot, keeping at most `limit`; answers the dropped oldest one.
  function pushBounded(stack, snapshot, limit) {
    stack.push(snapshot);
    return stack.length > limit ? stack.shift() : undefined;
  }

  // ---------------------------------------------------------------------------
  // Region list and inspector models

  function severityInfo(region) {
    if (region.is_protected) return { cls: 'keep', tag: 'KEEP', word: 'Protected, will not be redacted' };
    if (region.severity === 'secret') return { cls: 'secret', tag: 'SECRET', word: 'Secret' };
    if (region.severity === 'identifier') return { cls: 'identifier', tag: 'ID', word: 'Identifier' };
    return { cls: 'contextual', tag: 'CTX', word: 'Contextual' };
  }

  function severityRank(region) {
    switch (region.severity) {
      case 'secret': return 3;
      case 'identifier': return 2;
      case 'contextual': return 1;
      default: return 0;
    }
  }

  function regionName(region, t) {
    if (region.label) return region.label;
    if (region.category_display) return region.category_display;
    if (region.chrome_title) return t(region.chrome_title);
    return t('Manual');
  }

  // Groups regions by category: highest severity first, then by title.
  function groupRegions(regions, t, compare) {
    const cmp = compare || ((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const groups = new Map();
    for (const region of regions) {
      const category = region.category || null;
      let group = groups.get(category);
      if (!group) {
        group = {
          category,
          title: category ? (region.category_display || category) : t('Manual / chrome'),
          rank: 0,
          members: [],
        };
        groups.set(category, group);
      }
      group.members.push(region);
      group.rank = Math.max(group.rank, severityRank(region));
    }
    return Array.from(groups.values()).sort((a, b) => (b.rank - a.rank) || cmp(a.title, b.title));
  }

  function styleTargets(regions, ids) {
    const wanted = new Set(ids);
    return regions.filter((r) => wanted.has(r.id) && !r.is_protected);
  }

  function needsConfirm(targets, kind) {
    return (kind === 'blur' || kind === 'pixelate') && targets.some((r) => r.severity === 'secret');
  }

  function blankRegion(id, rect, extra) {
    return Object.assign({
      id,
      x: rect.x,
      y: rect.y,
      w: rect.w,
      h: rect.h,
      style: { kind: 'solid', fill: 'black' },
      label: null,
      category: null,
      category_display: null,
      severity: null,
      value: null,
      is_protected: false,
    }, extra || {});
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

  // ---------------------------------------------------------------------------
  // The page bridge: the one place that touches the shell's global object.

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

  // ---------------------------------------------------------------------------
  // Page state and flows

  function createState() {
    return {
      img: null,
      imgW: 0,
      imgH: 0,
      path: null,
      scale: 1,
      regions: [],
      selection: new Set(),
      allowlist: [],
      undoStack: [],
      redoStack: [],
      drag: null,
      pendingUnsafe: null,
      processing: false,
      loading: false,
      exporting: false,
      scanFailed: false,
      revision: 0,
      reveal: false,
      burned: null,
      burnProgress: 0,
      burnTarget: 0,
      sweep: -1,
      dashPhase: 0,
      scanPhase: 0,
      // page-only bookkeeping
      profiles: [],
      profileId: '',
      presets: [],
      theme: 'midnight',
      languageChoice: 'system',
      language: 'en',
      panels: { regions: true, inspector: true },
      previewHeld: false,
      menuOpen: false,
    };
  }

  function createApp(env) {
    const bridge = env.bridge;
    const view = env.view;
    const state = createState();
    const store = env.store || (() => null);
    const now = env.now || (() => Date.now());
    const reducedMotion = env.reducedMotion || (() => false);
    const raf = env.raf || ((cb) => setTimeout(() => cb(now()), 16));
    const later = env.setTimeout || ((cb, ms) => setTimeout(cb, ms));
    const uuid = env.uuid || (() => randomUuid(root.crypto));
    let dictionary = Object.create(null);
    let pipelineRun = 0;
    let reviewDecisions = new ReviewDecisions();
    let languageLoads = 0;

    function t(key, values) {
      return translate(dictionary, key, values);
    }

    function invoke(name, args) {
      return bridge.invoke(name, args === undefined ? {} : args);
    }

    function setStatus(text) {
      view.setStatus(text);
    }

    function setProcessing(on) {
      state.processing = on;
      view.setSpinner(on);
      view.requestFrame();
    }

    function forgetBurned() {
      state.burned = null;
    }

    function burnKey() {
      return JSON.stringify([state.revision, state.regions]);
    }

    function regionsChanged() {
      if (!state.exporting) forgetBurned();
      view.requestFrame();
    }

    function renderPanels() {
      view.renderList();
      view.renderInspector();
    }

    function selectionChanged() {
      state.reveal = false;
      view.requestFrame();
      renderPanels();
    }

    function pruneSelection() {
      const ids = new Set(state.regions.map((r) => r.id));
      for (const id of Array.from(state.selection)) {
        if (!ids.has(id)) state.selection.delete(id);
      }
    }

    // --- history

    function pushUndo() {
      const dropped = pushBounded(state.undoStack, JSON.stringify(state.regions), UNDO_LIMIT);
      state.redoStack = [];
      return dropped;
    }

    function restore(snapshot) {
      state.drag = null; // a drag in progress referred to the replaced regions
      state.regions = JSON.parse(snapshot);
      pruneSelection();
      regionsChanged();
      renderPanels();
    }

    function undo() {
      if (state.undoStack.length === 0) return;
      const snapshot = state.undoStack.pop();
      pushBounded(state.redoStack, JSON.stringify(state.regions), UNDO_LIMIT);
      restore(snapshot);
    }

    function redo() {
      if (state.redoStack.length === 0) return;
      const snapshot = state.redoStack.pop();
      pushBounded(state.undoStack, JSON.stringify(state.regions), UNDO_LIMIT);
      restore(snapshot);
    }

    // --- zoom

    function applyScale(s) {
      state.scale = clampScale(s);
      view.resizeCanvas();
      view.requestFrame();
    }

    function fitCanvas() {
      if (!state.img) return;
      const area = view.scrollSize();
      applyScale(fitScale(area.width, area.height, state.imgW, state.imgH));
    }

    function zoomBy(factor) {
      if (state.img) applyScale(state.scale * factor);
    }

    // --- translations, themes, panels

    async function loadDictionary(code) {
      if (code === 'en' || !env.fetchJson) return Object.create(null);
      try {
        return cleanDictionary(await env.fetchJson('i18n/' + code + '.json'));
      } catch (e) {
        return Object.create(null);
      }
    }

    async function loadLanguage(choice) {
      const load = ++languageLoads;
      const systemTags = env.systemLanguages ? env.systemLanguages() : [];
      const code = languageCode(choice, systemTags);
      const loaded = await loadDictionary(code);
      if (load !== languageLoads) return; // a newer choice won
      dictionary = loaded;
      state.languageChoice = LANGUAGES.some((entry) => entry[0] === choice) ? choice : 'en';
      state.language = code;
      view.applyTexts();
      invoke('set_tray_labels', {
        labels: {
          capture: t('Capture region'),
          paste: t('Paste from clipboard'),
          open: t('Open image…'),
          show: t('Show Murkline'),
          quit: t('Quit Murkline'),
        },
      }).catch(() => {});
      loadProfiles();
      if (state.img) loadScrubPresets();
      renderPanels();
      if (!state.img) setStatus(t('Paste a screenshot to begin  (Ctrl+V)'));
    }

    function chooseLanguage(choice) {
      store(STORE_LANGUAGE, choice);
      return loadLanguage(choice);
    }

    function applyTheme(theme) {
      state.theme = storedTheme(theme);
      view.applyTheme(state.theme);
      view.requestFrame();
    }

    function chooseTheme(theme) {
      store(STORE_THEME, storedTheme(theme));
      applyTheme(theme);
      closeMenu();
    }

    function toggleMenu() {
      state.menuOpen = !state.menuOpen;
      view.showMenu(state.menuOpen);
    }

    function closeMenu() {
      if (!state.menuOpen) return;
      state.menuOpen = false;
      view.showMenu(false);
    }

    function restorePanels() {
      for (const id of PANELS) {
        state.panels[id] = store(STORE_PANEL + id) !== 'hidden';
        view.setPanel(id, state.panels[id]);
      }
    }

    function togglePanel(id) {
      state.panels[id] = !state.panels[id];
      view.setPanel(id, state.panels[id]);
      store(STORE_PANEL + id, state.panels[id] ? 'shown' : 'hidden');
      if (state.img) fitCanvas();
    }

    // --- profiles and presets

    async function loadProfiles() {
      let list;
      try {
        list = await invoke('profiles', {});
      } catch (e) {
        return;
      }
      if (!Array.isArray(list)) return;
      state.profiles = list.filter((p) => p && typeof p.id === 'string');
      const keep = state.profiles.some((p) => p.id === state.profileId);
      if (!keep) state.profileId = state.profiles.length ? state.profiles[0].id : '';
      view.fillProfiles(state.profiles.map((p) => ({ id: p.id, text: t(String(p.name)) })), state.profileId);
    }

    function profileText() {
      const profile = state.profiles.find((p) => p.id === state.profileId);
      return profile ? t(String(profile.name)) : '';
    }

    function chooseProfile(id) {
      state.profileId = id;
      if (state.img) runPipeline();
    }

    async function loadScrubPresets() {
      try {
        const presets = await invoke('chrome_scrub_presets', {});
        if (!Array.isArray(presets)) throw new Error('no presets');
        state.presets = presets;
        view.fillScrub(presets.map((p) => ({ value: JSON.stringify(p), text: t(String(p.title)) })));
      } catch (e) {
        state.presets = [];
        view.fillScrub(null);
      }
    }

    function addScrubStrip(value) {
      if (!value) return;
      let preset;
      try {
        preset = JSON.parse(value);
      } catch (e) {
        return;
      }
      if (!state.img || !preset || ![preset.x, preset.y, preset.w, preset.h].every(Number.isFinite)) {
        view.resetScrub();
        return;
      }
      pushUndo();
      state.regions.push(blankRegion(uuid(), preset, { chrome_title: String(preset.title) }));
      view.resetScrub();
      regionsChanged();
      view.renderList();
    }

    // --- image intake and scans

    async function loadImageFromInfoCall(call) {
      if (state.loading || state.exporting) return;
      state.loading = true;
      pipelineRun += 1;
      forgetBurned();
      try {
        let info;
        try {
          info = await call();
        } catch (e) {
          setStatus(intakeFailureStatus(e, t));
          setProcessing(false);
          state.scanFailed = true;
          return;
        }
        try {
          if (!info || typeof info.data_url !== 'string') throw new Error('the program sent no image');
          const img = await env.decodeImage(info.data_url);
          state.img = img;
          state.revision = info.revision;
          state.imgW = info.width;
          state.imgH = info.height;
          state.path = typeof info.path === 'string' ? info.path : null;
          state.scanFailed = false;
          reviewDecisions = new ReviewDecisions();
          state.regions = [];
          state.selection = new Set();
          state.undoStack = [];
          state.redoStack = [];
          state.drag = null;
          forgetBurned();
          state.burnProgress = 0;
          state.burnTarget = 0;
          state.sweep = -1;
          view.showImage();
          fitCanvas();
          renderPanels();
          await loadScrubPresets();
          await runPipeline();
        } catch (e) {
          state.scanFailed = true;
          setProcessing(false);
          setStatus('Image loading failed: ' + tError(e, t));
        }
      } finally {
        state.loading = false;
      }
    }

    function openPath(path) {
      return loadImageFromInfoCall(() => invoke('open_image', { path }));
    }

    function paste() {
      return loadImageFromInfoCall(() => invoke('paste_image', {}));
    }

    function capture() {
      setStatus(t('Select an area to capture…'));
      return loadImageFromInfoCall(() => invoke('capture_screenshot', {}));
    }

    async function openDialog() {
      let result;
      try {
        result = await invoke('dialog_open', {
          filters: [{ name: t('Images'), extensions: ['png', 'jpg', 'jpeg'] }],
          multiple: false,
        });
      } catch (e) {
        return;
      }
      const path = pickPath(result);
      if (path) await openPath(path);
    }

    function openDropped(payload) {
      const paths = payload && Array.isArray(payload.paths) ? payload.paths : [];
      const first = paths.find((p) => typeof p === 'string' && p !== '');
      if (first) return openPath(first);
      return Promise.resolve();
    }

    async function runPipeline() {
      if (!state.img || state.exporting) return;
      pipelineRun += 1;
      const run = pipelineRun;
      setStatus(t('Scanning…'));
      setProcessing(true);
      state.scanFailed = false;
      try {
        const planned = await invoke('analyze', {
          revision: state.revision,
          profileId: state.profileId,
          allowlist: state.allowlist.slice(),
        });
        if (run !== pipelineRun) return;
        if (!Array.isArray(planned)) throw new Error('the program sent no regions');
        pushUndo();
        state.regions = reviewDecisions.merge(planned, state.regions);
        pruneSelection();
        regionsChanged();
        renderPanels();
        setStatus(scanStatus(planned, profileText(), t));
      } catch (e) {
        if (run === pipelineRun) {
          state.scanFailed = true;
          setStatus(t('OCR failed') + ' — ' + tError(e, t) + '. Review manually before exporting.');
        }
      } finally {
        if (run === pipelineRun) setProcessing(false);
      }
    }

    // --- export

    function busy() {
      return !state.img || state.loading || state.processing || state.exporting;
    }

    async function ask(message) {
      try {
        return (await invoke('dialog_ask', { message, title: 'Murkline' })) === true;
      } catch (e) {
        return env.confirm ? !!env.confirm(message) : false;
      }
    }

    async function canStartExport() {
      if (busy()) {
        setStatus(BUSY_STATUS);
        return false;
      }
      if (state.scanFailed) {
        if (!(await ask(SCAN_FAILED_QUESTION))) return false;
        // Something may have started while the question was open.
        if (busy()) {
          setStatus(BUSY_STATUS);
          return false;
        }
      }
      return true;
    }

    async function withExport(action) {
      if (!(await canStartExport())) return;
      state.exporting = true;
      view.setInert(true);
      let snapshotId = null;
      try {
        const regions = deepCopy(state.regions);
        const key = JSON.stringify([state.revision, regions]);
        const prepared = await invoke('prepare_export', { revision: state.revision, regions });
        if (!prepared || typeof prepared.id !== 'string') throw new Error('the program sent no export');
        snapshotId = prepared.id;
        const image = await env.decodeImage(prepared.data_url);
        state.burned = { key, image };
        await action(snapshotId, image);
      } catch (e) {
        view.setInert(false);
        setStatus(t('Export error: {error}', { error: tError(e, t) }));
      } finally {
        if (snapshotId !== null) {
          try {
            await invoke('finish_export', { snapshotId });
          } catch (e) { /* releasing is best effort */ }
        }
        state.exporting = false;
        view.setInert(false);
        // The burned bitmap stays only while it still matches the regions, so
        // the fade after a sweep shows burned pixels, never the bare image.
        if (state.burned && state.burned.key !== burnKey()) forgetBurned();
        view.requestFrame();
      }
    }

    // The next animation frame, or a short timer when frames stop coming (a
    // hidden window gets none), so an export never waits for the window.
    function waitFrame() {
      return new Promise((resolve) => {
        let done = false;
        const go = () => {
          if (!done) {
            done = true;
            resolve();
          }
        };
        raf(go);
        later(go, 100);
      });
    }

    async function burnSweep(landing, image) {
      if (!image || reducedMotion()) {
        await landing();
        return;
      }
      if (state.selection.size) {
        state.selection.clear();
        selectionChanged();
      }
      const start = now();
      state.sweep = 0;
      view.requestFrame();
      for (;;) {
        await waitFrame();
        const elapsed = now() - start;
        state.sweep = sweepPosition(elapsed);
        view.requestFrame();
        if (elapsed >= SWEEP_MS) break;
      }
      state.sweep = -1;
      state.burnProgress = 1;
      state.burnTarget = 1;
      view.requestFrame();
      try {
        await landing();
      } finally {
        later(() => {
          state.burnTarget = 0;
          view.requestFrame();
        }, 500);
      }
    }

    function exportImage() {
      return withExport(async (snapshotId, image) => {
        const defaultPath = suggestedExportPath(state.path, now());
        const chosen = pickPath(await invoke('dialog_save', {
          defaultPath,
          filters: [
            { name: 'PNG', extensions: ['png'] },
            { name: 'JPEG', extensions: ['jpg', 'jpeg'] },
          ],
        }));
        if (!chosen) return;
        const format = exportFormatFor(chosen);
        await burnSweep(async () => {
          await invoke('export_image', { snapshotId, format, quality: 0.9, outPath: chosen });
          try {
            await invoke('copy_redacted', { snapshotId });
          } catch (e) {
            setStatus(COPY_FAILED_STATUS);
            return;
          }
          setStatus(t('Exported {name} · copied to clipboard', { name: fileName(chosen) }));
        }, image);
      });
    }

    function copyRedacted() {
      return withExport(async (snapshotId) => {
        await invoke('copy_redacted', { snapshotId });
        setStatus(t('Redacted image copied to clipboard'));
      });
    }

    async function exportMapping() {
      try {
        const csv = await invoke('session_csv', {});
        const path = pickPath(await invoke('dialog_save', {
          defaultPath: 'murkline-session-mapping.csv',
          filters: [{ name: 'CSV', extensions: ['csv'] }],
        }));
        if (!path) return;
        await invoke('write_text_file', { path, contents: String(csv) });
        setStatus(t('Mapping exported'));
      } catch (e) {
        // a failed step ends the flow quietly
      }
    }

    async function newSession() {
      if (state.processing || state.exporting || state.loading) return;
      try {
        await invoke('session_clear', {});
      } catch (e) {
        return;
      }
      state.undoStack = [];
      state.redoStack = [];
      for (const region of state.regions) region.label = null;
      regionsChanged();
      renderPanels();
      setStatus(t('New session — pseudonyms reset'));
    }

    // --- burn preview

    async function burnedImage() {
      const key = burnKey();
      if (state.burned && state.burned.key === key) return state.burned.image;
      const url = await invoke('burn_preview', { revision: state.revision, regions: deepCopy(state.regions) });
      const image = await env.decodeImage(url);
      if (burnKey() === key) state.burned = { key, image };
      return image;
    }

    async function setPreview(on) {
      if (!state.img) return;
      state.previewHeld = on;
      if (on) {
        try {
          await burnedImage();
        } catch (e) {
          return;
        }
        if (!state.previewHeld) return; // released before the bitmap arrived
        state.burnTarget = 1;
      } else {
        state.burnTarget = 0;
      }
      view.requestFrame();
    }

    // --- selection, styles, deletion, allowlist

    function regionById(id) {
      return state.regions.find((r) => r.id === id) || null;
    }

    function select(ids) {
      state.selection = new Set(ids);
      selectionChanged();
    }

    function toggleSelected(id) {
      if (state.selection.has(id)) state.selection.delete(id);
      else state.selection.add(id);
      selectionChanged();
    }

    function clearSelection() {
      state.selection.clear();
      selectionChanged();
    }

    function selectAll() {
      select(state.regions.map((r) => r.id));
    }

    function requestStyle(ids, kind) {
      if (!STYLE_KINDS.includes(kind)) return;
      const targets = styleTargets(state.regions, ids);
      if (targets.length === 0) return;
      if (needsConfirm(targets, kind)) {
        state.pendingUnsafe = { ids: Array.from(ids), kind };
        view.showConfirm(true);
        return;
      }
      applyStyle(ids, kind);
    }

    function applyStyle(ids, kind) {
      const targets = styleTargets(state.regions, ids);
      if (targets.length === 0) return;
      pushUndo();
      for (const region of targets) {
        if (region.style && typeof region.style === 'object') region.style.kind = kind;
        else region.style = { kind, fill: 'black' };
      }
      regionsChanged();
      view.renderInspector();
    }

    function confirmUnsafe() {
      const pending = state.pendingUnsafe;
      state.pendingUnsafe = null;
      view.showConfirm(false);
      if (pending) applyStyle(pending.ids, pending.kind);
    }

    function cancelUnsafe() {
      state.pendingUnsafe = null;
      view.showConfirm(false);
    }

    function setFill(id, fill) {
      const region = regionById(id);
      if (!region || !FILLS.includes(fill)) return;
      pushUndo();
      region.style.fill = fill;
      regionsChanged();
    }

    function setProtected(id, on) {
      const region = regionById(id);
      if (!region) return;
      pushUndo();
      region.is_protected = !!on;
      regionsChanged();
      renderPanels(); // the tag and the severity badge both change
    }

    function deleteRegions(ids) {
      const gone = new Set(ids);
      if (!state.regions.some((r) => gone.has(r.id))) return;
      pushUndo();
      state.regions = state.regions.filter((r) => !gone.has(r.id));
      for (const id of gone) state.selection.delete(id);
      regionsChanged();
      renderPanels();
    }

    function deleteGroup(category) {
      deleteRegions(state.regions.filter((r) => r.category === category).map((r) => r.id));
    }

    function allowValue(value) {
      if (!value) return;
      state.allowlist.push(String(value));
      clearSelection();
      setStatus(t('Allowlisted {value} for this session.', { value: mask(value) }));
      runPipeline();
    }

    function toggleReveal() {
      state.reveal = !state.reveal;
      view.renderInspector();
    }

    // --- mouse

    function pointerDown(pt, mods) {
      if (!state.img || state.sweep >= 0 || state.exporting) return;
      if (state.selection.size === 1) {
        const only = regionById(Array.from(state.selection)[0]);
        const handle = only && hitHandle(only, pt, state.scale);
        if (handle) {
          const dropped = pushUndo();
          state.drag = { type: 'resize', handle, region: only, orig: deepCopy(only), dropped };
          return;
        }
      }
      const hit = hitRegion(state.regions, pt);
      if (hit) {
        if (mods.shift) {
          toggleSelected(hit.id);
          return;
        }
        if (!state.selection.has(hit.id)) select([hit.id]);
        const starts = new Map();
        for (const region of state.regions) {
          if (state.selection.has(region.id)) starts.set(region.id, { x: region.x, y: region.y });
        }
        const dropped = pushUndo();
        state.drag = { type: 'move', start: pt, moved: false, starts, dropped };
        return;
      }
      if (state.selection.size) clearSelection();
      state.drag = { type: 'draw', protect: !!mods.alt, start: pt, current: pt };
    }

    function pointerMove(pt) {
      const drag = state.drag;
      if (!drag) return;
      if (drag.type === 'draw') {
        drag.current = pt;
      } else if (drag.type === 'move') {
        const dx = pt.x - drag.start.x;
        const dy = pt.y - drag.start.y;
        for (const region of state.regions) {
          const start = drag.starts.get(region.id);
          if (start) {
            region.x = start.x + dx;
            region.y = start.y + dy;
          }
        }
        if (Math.abs(dx) + Math.abs(dy) > 1) drag.moved = true;
        forgetBurned();
      } else if (drag.type === 'resize') {
        Object.assign(drag.region, resizeRect(drag.orig, drag.handle, pt));
        forgetBurned();
      }
      view.requestFrame();
    }

    function pointerUp() {
      const drag = state.drag;
      if (!drag) return;
      state.drag = null;
      if (drag.type === 'draw') {
        const rect = normRect(drag.start, drag.current);
        if (rect.w >= 4 && rect.h >= 4) {
          pushUndo();
          const region = blankRegion(uuid(), rect, { is_protected: drag.protect });
          state.regions.push(region);
          state.selection = new Set([region.id]);
          regionsChanged();
          selectionChanged();
        }
      } else if (drag.type === 'move' && !drag.moved) {
        // A click without movement leaves no undo step behind, restoring the
        // oldest snapshot if the push had to drop it.
        state.undoStack.pop();
        if (drag.dropped !== undefined) state.undoStack.unshift(drag.dropped);
        // Sub-pixel jitter is put back as well.
        for (const region of state.regions) {
          const start = drag.starts.get(region.id);
          if (start) {
            region.x = start.x;
            region.y = start.y;
          }
        }
      } else {
        regionsChanged();
      }
      view.requestFrame();
    }

    function cursorAt(pt) {
      if (!state.img) return 'default';
      if (state.selection.size === 1) {
        const only = regionById(Array.from(state.selection)[0]);
        const handle = only && hitHandle(only, pt, state.scale);
        if (handle) return HANDLE_CURSORS[handle];
      }
      return hitRegion(state.regions, pt) ? 'move' : 'crosshair';
    }

    // --- keyboard

    function runAction(action) {
      switch (action) {
        case 'cancelConfirm': cancelUnsafe(); break;
        case 'export': exportImage(); break;
        case 'capture': capture(); break;
        case 'toggleInspector': togglePanel('inspector'); break;
        case 'open': openDialog(); break;
        case 'paste': paste(); break;
        case 'copy': copyRedacted(); break;
        case 'undo': undo(); break;
        case 'redo': redo(); break;
        case 'fit': fitCanvas(); break;
        case 'zoomIn': zoomBy(1.25); break;
        case 'zoomOut': zoomBy(1 / 1.25); break;
        case 'selectAll': selectAll(); break;
        case 'previewOn': setPreview(true); break;
        case 'delete': deleteRegions(Array.from(state.selection)); break;
        case 'escape':
          closeMenu();
          clearSelection();
          break;
        default:
          if (action && action.startsWith('style:')) {
            requestStyle(Array.from(state.selection), action.slice(6));
          }
      }
    }

    function keyDown(ev, ctx) {
      const decision = keyAction(ev, Object.assign({
        exporting: state.exporting,
        confirmOpen: state.pendingUnsafe !== null,
        hasSelection: state.selection.size > 0,
      }, ctx));
      if (decision.action) runAction(decision.action);
      return decision;
    }

    function keyUp(ev, ctx) {
      if (ev.code !== 'Space' || state.exporting || ctx.inTextField) return;
      setPreview(false);
    }

    // --- start

    async function start() {
      restorePanels();
      applyTheme(store(STORE_THEME));
      const choice = store(STORE_LANGUAGE) || 'system';
      await loadLanguage(choice);
      let pending = null;
      try {
        pending = await invoke('take_pending_open', {});
      } catch (e) {
        pending = null;
      }
      if (typeof pending === 'string' && pending !== '') {
        await openPath(pending);
        return;
      }
      let ready = false;
      try {
        ready = (await invoke('ocr_ready', {})) === true;
      } catch (e) {
        ready = false;
      }
      if (!ready) setStatus(t('OCR models missing — Detect will not work.'));
    }

    function listenToShell() {
      if (!bridge.canListen) return;
      const on = (name, handler) => bridge.listen(name, handler).catch(() => {});
      on('tray://capture', () => capture());
      on('tray://paste', () => paste());
      on('tray://open', () => openDialog());
      on('open-file', (path) => {
        if (typeof path === 'string' && path !== '') openPath(path);
      });
      on('murkline://file-drop', (payload) => openDropped(payload));
    }

    return {
      state,
      t,
      tError: (message) => tError(message, t),
      get dictionary() { return dictionary; },
      get pipelineRun() { return pipelineRun; },
      get reviewDecisions() { return reviewDecisions; },
      setStatus,
      setProcessing,
      regionsChanged,
      selectionChanged,
      pushUndo,
      undo,
      redo,
      applyScale,
      fitCanvas,
      zoomBy,
      loadLanguage,
      chooseLanguage,
      applyTheme,
      chooseTheme,
      toggleMenu,
      closeMenu,
      restorePanels,
      togglePanel,
      loadProfiles,
      chooseProfile,
      profileText,
      loadScrubPresets,
      addScrubStrip,
      loadImageFromInfoCall,
      openPath,
      paste,
      capture,
      openDialog,
      openDropped,
      runPipeline,
      canStartExport,
      withExport,
      burnSweep,
      exportImage,
      copyRedacted,
      exportMapping,
      newSession,
      burnedImage,
      setPreview,
      regionById,
      select,
      toggleSelected,
      clearSelection,
      selectAll,
      requestStyle,
      applyStyle,
      confirmUnsafe,
      cancelUnsafe,
      setFill,
      setProtected,
      deleteRegions,
      deleteGroup,
      allowValue,
      toggleReveal,
      pointerDown,
      pointerMove,
      pointerUp,
      cursorAt,
      keyDown,
      keyUp,
      start,
      listenToShell,
    };
  }

  // ---------------------------------------------------------------------------
  // The DOM view (page only)

  const ICONS = {
    midnight: '<svg viewBox="0 0 16 16" width="16" height="16"><path d="M11.5 10.8A5.5 5.5 0 0 1 5.2 2.5a5.5 5.5 0 1 0 6.3 8.3Z" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
    daylight: '<svg viewBox="0 0 16 16" width="16" height="16"><circle cx="8" cy="8" r="3" fill="none" stroke="currentColor"/><path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" stroke="currentColor" stroke-linecap="round"/></svg>',
    hacker: '<svg viewBox="0 0 16 16" width="16" height="16"><rect x="1.5" y="2.5" width="13" height="11" rx="1.5" fill="none" stroke="currentColor"/><path d="M4.5 6l2 2-2 2M8 10.5h3.5" fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round"/></svg>',
    lock: '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><rect x="3.5" y="7" width="9" height="6.5" rx="1" fill="none" stroke="currentColor"/><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" fill="none" stroke="currentColor"/></svg>',
    box: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><rect x="4" y="6" width="24" height="20" rx="2" fill="none" stroke="currentColor" stroke-dasharray="3 3"/></svg>',
    stack: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><rect x="6" y="10" width="18" height="14" rx="2" fill="none" stroke="currentColor"/><path d="M10 7h16v13" fill="none" stroke="currentColor"/></svg>',
    cursor: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><path d="M9 6l14 10-6 1.5L20 25l-3 1.5-3.2-7.5L9 23Z" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
    trash: '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.7 9h5.6l.7-9" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
  };

  function createDomView(doc, win, getApp) {
    const $ = (id) => doc.getElementById(id);
    const el = {
      canvas: $('canvas'),
      scroll: $('canvas-scroll'),
      empty: $('empty-state'),
      status: $('status-line'),
      spinner: $('spinner'),
      keyHint: $('key-hint'),
      list: $('region-list'),
      count: $('region-count'),
      inspector: $('inspector'),
      profile: $('profile-select'),
      scrub: $('scrub-select'),
      language: $('language-select'),
      menu: $('appearance-menu'),
      appearance: $('btn-appearance'),
      themeIcon: $('theme-icon'),
      confirm: $('confirm-backdrop'),
    };
    const ctx2d = el.canvas.getContext('2d');
    let frameRequested = false;
    let lastFrame = null;
    const collator = () => {
      try {
        return new Intl.Collator(getApp().state.language).compare;
      } catch (e) {
        return undefined;
      }
    };
    const reduced = () => !!(win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches);

    function app() {
      return getApp();
    }

    function t(key, values) {
      return app().t(key, values);
    }

    const view = {
      setStatus(text) {
        el.status.textContent = text;
        el.status.title = text;
      },
      setSpinner(on) {
        el.spinner.hidden = !on;
      },
      requestFrame() {
        if (frameRequested) return;
        frameRequested = true;
        win.requestAnimationFrame(frame);
      },
      scrollSize() {
        return { width: el.scroll.clientWidth, height: el.scroll.clientHeight };
      },
      resizeCanvas() {
        const state = app().state;
        const w = Math.max(1, Math.round(state.imgW * state.scale));
        const h = Math.max(1, Math.round(state.imgH * state.scale));
        const dpr = win.devicePixelRatio || 1;
        el.canvas.style.width = w + 'px';
        el.canvas.style.height = h + 'px';
        el.canvas.width = Math.max(1, Math.round(w * dpr));
        el.canvas.height = Math.max(1, Math.round(h * dpr));
      },
      showImage() {
        el.empty.hidden = true;
        el.canvas.hidden = false;
        el.keyHint.hidden = false;
        for (const id of ['btn-export', 'btn-zoom-in', 'btn-zoom-out', 'btn-zoom-fit']) $(id).disabled = false;
      },
      setInert(on) {
        doc.body.inert = !!on;
        doc.body.classList.toggle('is-inert', !!on);
      },
      showConfirm(on) {
        el.confirm.hidden = !on;
        if (on) $('btn-unsafe-cancel').focus();
      },
      showMenu(on) {
        el.menu.hidden = !on;
        el.appearance.setAttribute('aria-expanded', on ? 'true' : 'false');
      },
      applyTheme(theme) {
        doc.documentElement.setAttribute('data-theme', theme);
        el.themeIcon.innerHTML = ICONS[theme] || ICONS.midnight;
        for (const item of el.menu.querySelectorAll('[data-theme-choice]')) {
          item.classList.toggle('chosen', item.getAttribute('data-theme-choice') === theme);
        }
      },
      setPanel(id, shown) {
        $(id).hidden = !shown;
        const button = id === 'regions' ? $('btn-toggle-regions') : $('btn-toggle-inspector');
        button.classList.toggle('on', shown);
      },
      applyTexts() {
        const state = app().state;
        doc.documentElement.lang = state.language;
        for (const node of doc.querySelectorAll('[data-i18n]')) {
          node.textContent = t(node.getAttribute('data-i18n'));
        }
        for (const node of doc.querySelectorAll('[data-i18n-title]')) {
          node.title = t(node.getAttribute('data-i18n-title'));
        }
        $('btn-zoom-in').title = t('Zoom In');
        $('btn-zoom-out').title = t('Zoom Out');
        el.language.innerHTML = LANGUAGES.map(([value, name]) =>
          `<option value="${escapeHtml(value)}">${escapeHtml(name || t('System'))}</option>`).join('');
        el.language.value = state.languageChoice;
      },
      fillProfiles(options, selectedId) {
        el.profile.innerHTML = options.map((o) =>
          `<option value="${escapeHtml(o.id)}">${escapeHtml(o.text)}</option>`).join('');
        el.profile.value = selectedId;
      },
      fillScrub(options) {
        if (!options) {
          el.scrub.disabled = true;
          return;
        }
        el.scrub.innerHTML = `<option value="">${escapeHtml(t('Chrome Scrub'))}</option>` +
          options.map((o) => `<option value="${escapeHtml(o.value)}">${escapeHtml(o.text)}</option>`).join('');
        el.scrub.disabled = false;
      },
      resetScrub() {
        el.scrub.selectedIndex = 0;
      },
      renderList() {
        renderList();
      },
      renderInspector() {
        renderInspector();
      },
    };

    // --- list

    function renderList() {
      const state = app().state;
      el.count.textContent = String(state.regions.length);
      if (state.regions.length === 0) {
        const head = state.img ? t('No regions yet') : t('No image');
        const sub = state.img ? t('Drag on the canvas to add one') : t('Paste a screenshot');
        el.list.innerHTML = `<div class="placeholder">${ICONS.box}<strong>${escapeHtml(head)}</strong><span>${escapeHtml(sub)}</span></div>`;
        return;
      }
      const html = [];
      for (const group of groupRegions(state.regions, t, collator())) {
        html.push('<section class="group">');
        html.push('<div class="group-head">');
        html.push(`<span class="group-title">${escapeHtml(group.title)}</span>`);
        if (group.category) {
          const label = t('Remove all {group}', { group: group.title });
          html.push(`<button type="button" class="group-remove" data-remove-group="${escapeHtml(group.category)}" title="${escapeHtml(label)}" aria-label="${escapeHtml(label)}">${ICONS.trash}</button>`);
        }
        html.push(`<span class="group-count">${group.members.length}</span>`);
        html.push('</div>');
        for (const region of group.members) {
          const info = severityInfo(region);
          const name = regionName(region, t);
          const selected = state.selection.has(region.id);
          html.push(`<div class="row${selected ? ' selected' : ''}" role="button" tabindex="-1" data-region-id="${escapeHtml(region.id)}" aria-label="${escapeHtml(t(info.word) + ', ' + name)}">`);
          html.push(`<span class="tag ${info.cls}">${info.tag}</span>`);
          html.push('<span class="row-text">');
          html.push(`<span class="row-name">${escapeHtml(name)}</span>`);
          if (region.value) html.push(`<span class="row-value">${escapeHtml(region.value)}</span>`);
          html.push('</span>');
          if (region.is_protected) html.push(`<span class="row-lock">${ICONS.lock}</span>`);
          html.push('</div>');
        }
        html.push('</section>');
      }
      el.list.innerHTML = html.join('');
    }

    // --- inspector

    function placeholder(icon, head, sub) {
      return `<div class="placeholder">${icon}<strong>${escapeHtml(head)}</strong><span>${escapeHtml(sub)}</span></div>`;
    }

    function row(label, content, extraClass) {
      return `<div class="insp-row${extraClass ? ' ' + extraClass : ''}"><span class="insp-label">${escapeHtml(label)}</span><span class="insp-value">${content}</span></div>`;
    }

    function renderInspector() {
      const state = app().state;
      const selected = state.regions.filter((r) => state.selection.has(r.id));
      el.inspector.removeAttribute('data-region-id');
      if (selected.length > 1) {
        el.inspector.innerHTML = placeholder(ICONS.stack, t('{n} regions selected', { n: selected.length }),
          t('Press 1–4 to set the style of all selected regions.'));
        return;
      }
      if (selected.length === 0) {
        el.inspector.innerHTML = placeholder(ICONS.cursor, t('No selection'), t('Select a region on the canvas.'));
        return;
      }
      const r = selected[0];
      const html = [];
      html.push(`<section class="insp-section"><h3>${escapeHtml(t('Match'))}</h3>`);
      if (r.value) {
        const shown = state.reveal ? escapeHtml(r.value) : escapeHtml(maskedMatch(r.value));
        html.push(`<div class="match${state.reveal ? ' revealed' : ''}">${shown}</div>`);
        html.push(`<button type="button" class="link" data-action="reveal">${escapeHtml(state.reveal ? t('Hide') : t('Reveal'))}</button>`);
      } else {
        html.push(`<div class="muted">${escapeHtml(t('Manual region'))}</div>`);
      }
      if (r.category) {
        html.push(row(t('Detector'), `<span class="mono">${escapeHtml(r.category_display || r.category)}</span>`));
        html.push(row(t('Category'), `<span class="mono">${escapeHtml(r.category)}</span>`));
      }
      if (r.severity) {
        const info = severityInfo(r);
        html.push(row(t('Severity'), `<span class="badge ${info.cls}">${escapeHtml(t(info.word))}</span>`));
      }
      if (r.label) html.push(row(t('Pseudonym'), `<span class="mono">${escapeHtml(r.label)}</span>`));
      html.push('</section>');

      const kind = r.style && r.style.kind;
      const fill = r.style && r.style.fill;
      html.push(`<section class="insp-section"><h3>${escapeHtml(t('Style'))}</h3>`);
      const segs = [['solid', 'Solid'], ['labeled', 'Labeled'], ['blur', 'Blur'], ['pixelate', 'Pixelate']]
        .map(([k, label]) => `<button type="button" class="seg${kind === k ? ' active' : ''}" data-style="${k}" title="${escapeHtml(t(label))}">${escapeHtml(t(label))}</button>`).join('');
      html.push(row(t('Fill'), `<span class="segmented">${segs}</span>`, 'stack'));
      if (kind === 'blur' || kind === 'pixelate') {
        html.push(`<div class="warning">⚠︎ ${escapeHtml(t('Reversible — not safe for secrets. Use for faces and screenshots only.'))}</div>`);
      } else {
        const options = [['black', 'Black'], ['white', 'White'], ['grey', 'Grey']]
          .map(([f, label]) => `<option value="${f}"${fill === f ? ' selected' : ''}>${escapeHtml(t(label))}</option>`).join('');
        html.push(row(t('Colour'), `<select class="fill-select" data-fill>${options}</select>`));
      }
      html.push(`<label class="switch"><input type="checkbox" data-protect${r.is_protected ? ' checked' : ''}><span class="switch-track" aria-hidden="true"></span><span>${escapeHtml(t('Protect (never redact inside)'))}</span></label>`);
      html.push('</section>');

      if (r.value) {
        html.push(`<section class="insp-section"><h3>${escapeHtml(t('Allowlist'))}</h3>`);
        html.push(`<button type="button" class="link block" data-action="allow">${escapeHtml(t('Add “{value}” to allowlist', { value: shortValue(r.value) }))}</button>`);
        html.push(`<button type="button" class="link block" data-action="allow">${escapeHtml(t('Never redact this value again'))}</button>`);
        html.push('</section>');
      }
      el.inspector.innerHTML = html.join('');
      el.inspector.setAttribute('data-region-id', r.id);
    }

    // --- canvas drawing

    function frame(ts) {
      frameRequested = false;
      const state = app().state;
      const dt = lastFrame === null ? 16 : Math.min(100, Math.max(0, ts - lastFrame));
      lastFrame = ts;
      const more = advanceFrame(state, dt, reduced());
      render();
      if (more) view.requestFrame();
      else lastFrame = null;
    }

    function roundRectPath(c, x, y, w, h) {
      c.beginPath();
      c.rect(x, y, w, h);
    }

    function drawOverlay(c, region, selectedOnly, selected, scale) {
      const x = region.x * scale;
      const y = region.y * scale;
      const w = region.w * scale;
      const h = region.h * scale;
      const state = app().state;
      c.save();
      if (region.is_protected) {
        c.fillStyle = 'rgba(70,196,110,0.15)';
        c.fillRect(x, y, w, h);
        c.setLineDash([5, 3]);
        c.lineWidth = 1.5;
        c.strokeStyle = COLORS.keep;
        roundRectPath(c, x, y, w, h);
        c.stroke();
      } else {
        const secret = region.severity === 'secret';
        const tint = secret ? COLORS.burnLight : COLORS.burn;
        c.fillStyle = hexAlpha(tint, secret ? 0.16 : 0.11);
        c.fillRect(x, y, w, h);
        c.setLineDash([6, 4]);
        c.lineDashOffset = -state.dashPhase;
        c.lineWidth = secret ? 2 : 1.25;
        c.strokeStyle = tint;
        c.shadowColor = hexAlpha(tint, 0.75);
        c.shadowBlur = secret ? 8 : 5;
        roundRectPath(c, x, y, w, h);
        c.stroke();
      }
      c.restore();
      if (selected) {
        c.save();
        c.setLineDash([]);
        c.lineWidth = 2;
        c.strokeStyle = COLORS.select;
        c.strokeRect(x - 1, y - 1, w + 2, h + 2);
        if (selectedOnly) {
          for (const p of handlePoints(region, scale)) {
            c.fillStyle = COLORS.burn;
            c.fillRect(p.x - HANDLE / 2, p.y - HANDLE / 2, HANDLE, HANDLE);
            c.lineWidth = 1;
            c.strokeStyle = '#ffffff';
            c.strokeRect(p.x - HANDLE / 2, p.y - HANDLE / 2, HANDLE, HANDLE);
          }
        }
        c.restore();
      }
    }

    function hexAlpha(hex, alpha) {
      const n = parseInt(hex.slice(1), 16);
      return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
    }

    function render() {
      const state = app().state;
      const c = ctx2d;
      if (!state.img || !c) return;
      const W = Math.max(1, Math.round(state.imgW * state.scale));
      const H = Math.max(1, Math.round(state.imgH * state.scale));
      c.setTransform(el.canvas.width / W, 0, 0, el.canvas.height / H, 0, 0);
      c.clearRect(0, 0, W, H);
      c.imageSmoothingEnabled = true;
      c.imageSmoothingQuality = 'high';
      c.globalAlpha = 1;
      c.globalCompositeOperation = 'source-over';
      c.drawImage(state.img, 0, 0, W, H);
      const burned = state.burned && state.burned.image;
      if (burned && state.burnProgress > 0) {
        c.globalAlpha = state.burnProgress;
        c.drawImage(burned, 0, 0, W, H);
        c.globalAlpha = 1;
      }
      const sweeping = state.sweep >= 0;
      const sweepX = W * Math.max(0, state.sweep);
      if (sweeping && burned) {
        c.save();
        c.beginPath();
        c.rect(0, 0, sweepX, H);
        c.clip();
        c.drawImage(burned, 0, 0, W, H);
        c.restore();
      }
      // Without burned pixels to show, the overlays stay: the bare image is
      // never presented as the burned result.
      const shownBurn = burned ? state.burnProgress : 0;
      if (1 - shownBurn > 0.01) {
        c.save();
        c.globalAlpha = 1 - shownBurn;
        if (sweeping) {
          c.beginPath();
          c.rect(sweepX, 0, W - sweepX, H);
          c.clip();
        }
        const only = state.selection.size === 1;
        for (const region of state.regions) {
          drawOverlay(c, region, only, state.selection.has(region.id), state.scale);
        }
        const drag = state.drag;
        if (drag && drag.type === 'draw') {
          const r = normRect(drag.start, drag.current);
          c.setLineDash([6, 4]);
          c.lineWidth = 1.5;
          c.strokeStyle = drag.protect ? COLORS.keep : COLORS.burn;
          c.strokeRect(r.x * state.scale, r.y * state.scale, r.w * state.scale, r.h * state.scale);
        }
        c.restore();
      }
      if (sweeping) {
        c.save();
        c.globalCompositeOperation = 'lighter';
        const bandW = Math.max(10, W * 0.05);
        const g = c.createLinearGradient(sweepX - bandW, 0, sweepX + bandW, 0);
        g.addColorStop(0, hexAlpha(COLORS.burn, 0));
        g.addColorStop(0.46, hexAlpha(COLORS.burn, 0.3));
        g.addColorStop(0.5, hexAlpha(COLORS.burnLight, 0.8));
        g.addColorStop(1, hexAlpha(COLORS.burn, 0));
        c.fillStyle = g;
        c.fillRect(sweepX - bandW, 0, 2 * bandW, H);
        c.shadowColor = COLORS.burn;
        c.shadowBlur = 16;
        c.fillStyle = hexAlpha(COLORS.burnLight, 0.9);
        c.fillRect(sweepX - 1, 0, 2, H);
        c.restore();
      }
      if (state.processing) {
        const y = state.scanPhase * H;
        c.save();
        const g = c.createLinearGradient(0, y - 40, 0, y);
        g.addColorStop(0, hexAlpha(COLORS.burn, 0));
        g.addColorStop(1, hexAlpha(COLORS.burn, 0.35));
        c.fillStyle = g;
        c.fillRect(0, y - 40, W, 40);
        c.shadowColor = COLORS.burn;
        c.shadowBlur = 10;
        c.fillStyle = COLORS.burn;
        c.fillRect(0, y - 1, W, 2);
        c.restore();
      }
      if (state.theme === 'hacker') {
        c.save();
        c.fillStyle = 'rgba(0,0,0,0.14)';
        for (let y = 0; y < H; y += 3) c.fillRect(0, y, W, 1);
        c.restore();
      }
    }

    return view;
  }

  // ---------------------------------------------------------------------------
  // Wiring (page only)

  function focusInTextField(doc) {
    const a = doc.activeElement;
    if (!a) return false;
    if (a.tagName === 'TEXTAREA') return true;
    if (a.tagName === 'INPUT') return (a.type || '').toLowerCase() !== 'checkbox';
    return !!a.isContentEditable;
  }

  function wirePage(doc, win, app) {
    const $ = (id) => doc.getElementById(id);
    const state = app.state;
    const canvas = $('canvas');

    $('btn-capture').addEventListener('click', () => app.capture());
    $('btn-open').addEventListener('click', () => app.openDialog());
    $('btn-paste').addEventListener('click', () => app.paste());
    $('btn-export').addEventListener('click', () => app.exportImage());
    $('btn-mapping').addEventListener('click', () => app.exportMapping());
    $('btn-clear-session').addEventListener('click', () => app.newSession());
    $('btn-zoom-in').addEventListener('click', () => app.zoomBy(1.25));
    $('btn-zoom-out').addEventListener('click', () => app.zoomBy(1 / 1.25));
    $('btn-zoom-fit').addEventListener('click', () => app.fitCanvas());
    $('btn-toggle-regions').addEventListener('click', () => app.togglePanel('regions'));
    $('btn-toggle-inspector').addEventListener('click', () => app.togglePanel('inspector'));
    $('btn-appearance').addEventListener('click', () => app.toggleMenu());
    $('btn-unsafe-confirm').addEventListener('click', () => app.confirmUnsafe());
    $('btn-unsafe-cancel').addEventListener('click', () => app.cancelUnsafe());
    $('profile-select').addEventListener('change', (e) => app.chooseProfile(e.target.value));
    $('scrub-select').addEventListener('change', (e) => app.addScrubStrip(e.target.value));
    $('language-select').addEventListener('change', (e) => app.chooseLanguage(e.target.value));
    for (const item of doc.querySelectorAll('[data-theme-choice]')) {
      item.addEventListener('click', () => app.chooseTheme(item.getAttribute('data-theme-choice')));
    }
    doc.addEventListener('click', (e) => {
      if (!state.menuOpen) return;
      const menu = $('appearance-menu');
      const button = $('btn-appearance');
      if (!menu.contains(e.target) && !button.contains(e.target)) app.closeMenu();
    });
    // Selects and checkboxes give the keyboard back to the page once changed.
    doc.addEventListener('change', (e) => {
      const target = e.target;
      if (!target || $('appearance-menu').contains(target)) return;
      if (target.tagName === 'SELECT' || (target.tagName === 'INPUT' && target.type === 'checkbox')) {
        target.blur();
      }
    });

    // Region list
    $('region-list').addEventListener('click', (e) => {
      const remove = e.target.closest('[data-remove-group]');
      if (remove) {
        app.deleteGroup(remove.getAttribute('data-remove-group'));
        return;
      }
      const rowEl = e.target.closest('[data-region-id]');
      if (!rowEl) return;
      const id = rowEl.getAttribute('data-region-id');
      if (e.shiftKey || e.ctrlKey || e.metaKey) app.toggleSelected(id);
      else app.select([id]);
    });

    // Inspector
    const inspector = $('inspector');
    const inspected = () => app.regionById(inspector.getAttribute('data-region-id'));
    inspector.addEventListener('click', (e) => {
      const target = e.target.closest('[data-style],[data-action]');
      const region = inspected();
      if (!target || !region) return;
      if (target.hasAttribute('data-style')) {
        app.requestStyle([region.id], target.getAttribute('data-style'));
      } else if (target.getAttribute('data-action') === 'reveal') {
        app.toggleReveal();
      } else if (target.getAttribute('data-action') === 'allow') {
        app.allowValue(region.value);
      }
    });
    inspector.addEventListener('change', (e) => {
      const region = inspected();
      if (!region) return;
      if (e.target.hasAttribute('data-fill')) app.setFill(region.id, e.target.value);
      else if (e.target.hasAttribute('data-protect')) app.setProtected(region.id, e.target.checked);
    });

    // Canvas mouse
    const imagePoint = (e) => {
      const rect = canvas.getBoundingClientRect();
      return { x: (e.clientX - rect.left) / state.scale, y: (e.clientY - rect.top) / state.scale };
    };
    canvas.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      app.pointerDown(imagePoint(e), { shift: e.shiftKey, alt: e.altKey });
    });
    canvas.addEventListener('mousemove', (e) => {
      if (!state.drag) canvas.style.cursor = app.cursorAt(imagePoint(e));
    });
    win.addEventListener('mousemove', (e) => {
      if (state.drag) app.pointerMove(imagePoint(e));
    });
    win.addEventListener('mouseup', () => app.pointerUp());
    canvas.addEventListener('wheel', (e) => {
      if (!e.ctrlKey || !state.img) return;
      e.preventDefault();
      app.zoomBy(e.deltaY < 0 ? 1.1 : 1 / 1.1);
    }, { passive: false });

    // Keyboard
    win.addEventListener('keydown', (e) => {
      const selection = win.getSelection ? String(win.getSelection()) : '';
      const decision = app.keyDown(e, { inTextField: focusInTextField(doc), textSelected: selection !== '' });
      if (decision.prevent) e.preventDefault();
    });
    win.addEventListener('keyup', (e) => app.keyUp(e, { inTextField: focusInTextField(doc) }));

    // A dropped file never replaces the page; the shell reports the drop.
    win.addEventListener('dragover', (e) => e.preventDefault());
    win.addEventListener('drop', (e) => e.preventDefault());
    win.addEventListener('resize', () => app.fitCanvas());
  }

  function boot(doc, win) {
    let app = null;
    const view = createDomView(doc, win, () => app);
    const bridge = makeBridge(win);
    const storage = (() => {
      try {
        return win.localStorage;
      } catch (e) {
        return null;
      }
    })();
    app = createApp({
      bridge,
      view,
      store(key, value) {
        try {
          if (arguments.length > 1) {
            storage.setItem(key, value);
            return undefined;
          }
          return storage.getItem(key);
        } catch (e) {
          return null;
        }
      },
      decodeImage(url) {
        return new Promise((resolve, reject) => {
          const img = new win.Image();
          img.onload = () => resolve(img);
          img.onerror = () => reject('the image could not be decoded');
          img.src = url;
        });
      },
      fetchJson(url) {
        // Files served by the shell's own scheme may answer with status 0.
        return win.fetch(url).then((r) => {
          if (!r.ok && r.status !== 0) throw new Error('not found');
          return r.json();
        });
      },
      systemLanguages() {
        const nav = win.navigator || {};
        if (Array.isArray(nav.languages) && nav.languages.length) return Array.from(nav.languages);
        return nav.language ? [nav.language] : [];
      },
      reducedMotion: () => !!(win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches),
      raf: (cb) => win.requestAnimationFrame(cb),
      setTimeout: (cb, ms) => win.setTimeout(cb, ms),
      now: () => Date.now(),
      uuid: () => randomUuid(win.crypto),
      confirm: (message) => win.confirm(message),
    });
    wirePage(doc, win, app);
    app.listenToShell();
    app.start();
    return app;
  }

  const api = {
    HANDLE, SWEEP_MS, FADE_MS, UNDO_LIMIT, COLORS, THEMES, LANGUAGES, SHIPPED, SNIP_HINT,
    escapeHtml, mask, maskedMatch, shortValue, errorText, translate, cleanDictionary,
    resolveSystemLanguage, languageCode, storedTheme, tError, intakeFailureStatus, scanStatus,
    suggestedExportPath, exportFormatFor, fileName, pickPath, keyAction, clampScale, fitScale,
    normRect, hitRegion, handlePoints, hitHandle, resizeRect, sweepPosition, advanceFrame,
    pushBounded, severityInfo, severityRank, regionName, groupRegions, styleTargets,
    needsConfirm, blankRegion, randomUuid, makeBridge, createState, createApp,
  };

  if (typeof module !== 'undefined' && module.exports) {
    module.exports = api;
  } else if (typeof document !== 'undefined') {
    const go = () => { boot(document, root); };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', go);
    else go();
  }
})(typeof window !== 'undefined' ? window : globalThis);
