// Start-up inside the page: the DOM view and the real bridge, storage,
// clock and image decoder put under the page, and every control, mouse and
// key event wired to it.
(function (page) {
  'use strict';

  const { makeBridge, randomUuid } = page.bridge;
  const { createDomView } = page.view;
  const { createApp } = page.app;

  function focusInTextField(doc) {
    const a = doc.activeElement;
    if (!a) return false;
    if (a.tagName === 'TEXTAREA') return true;
    if (a.tagName === 'INPUT') return (a.type || '').toLowerCase() !== 'checkbox';
    return !!a.isContentEditable;
  }

  function wirePage(doc, win, app) {
    const $ = (id) => doc.getElementById(id);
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
      if (!app.preferences.menuOpen()) return;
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
      app.selectRow(rowEl.getAttribute('data-region-id'), e.shiftKey || e.ctrlKey || e.metaKey);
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
      const scale = app.zoom.scale();
      return { x: (e.clientX - rect.left) / scale, y: (e.clientY - rect.top) / scale };
    };
    canvas.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      app.pointerDown(imagePoint(e), { shift: e.shiftKey, alt: e.altKey });
    });
    canvas.addEventListener('mousemove', (e) => {
      if (!app.input.dragKind()) canvas.style.cursor = app.cursorAt(imagePoint(e));
    });
    win.addEventListener('mousemove', (e) => {
      if (app.input.dragKind()) app.pointerMove(imagePoint(e));
    });
    win.addEventListener('mouseup', () => app.pointerUp());
    canvas.addEventListener('wheel', (e) => {
      if (!e.ctrlKey || !app.document.hasImage()) return;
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

  if (typeof document !== 'undefined') {
    const go = () => { boot(document, globalThis); };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', go);
    else go();
  }
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
