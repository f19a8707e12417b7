// The DOM view: the toolbar, status line, menus, dialog and panels the page
// shows, with the region panels and the canvas as views of their own. Only
// the view files and boot.js touch the DOM.
(function (page) {
  'use strict';

  const { escapeHtml } = page.text;
  const { LANGUAGES } = page.preferences;
  const { createRegionPanels } = page.regionPanels;
  const { createCanvasView } = page.canvasView;

  const ICONS = {
    midnight: '<svg viewBox="0 0 16 16" width="16" height="16"><path d="M11.5 10.8A5.5 5.5 0 0 1 5.2 2.5a5.5 5.5 0 1 0 6.3 8.3Z" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
    daylight: '<svg viewBox="0 0 16 16" width="16" height="16"><circle cx="8" cy="8" r="3" fill="none" stroke="currentColor"/><path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" stroke="currentColor" stroke-linecap="round"/></svg>',
    hacker: '<svg viewBox="0 0 16 16" width="16" height="16"><rect x="1.5" y="2.5" width="13" height="11" rx="1.5" fill="none" stroke="currentColor"/><path d="M4.5 6l2 2-2 2M8 10.5h3.5" fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round"/></svg>',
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
    const canvas = createCanvasView(el.canvas, win, getApp);
    const panels = createRegionPanels(el, getApp);

    function app() {
      return getApp();
    }

    function t(key, values) {
      return app().t(key, values);
    }

    // The button's tooltip would cover its own open menu: it has one only
    // while the menu is closed, and keeps its name for assistive tools.
    function appearanceTitle() {
      const label = t('Appearance');
      el.appearance.setAttribute('aria-label', label);
      if (el.menu.hidden) el.appearance.title = label;
      else el.appearance.removeAttribute('title');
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
        canvas.requestFrame();
      },
      scrollSize() {
        return { width: el.scroll.clientWidth, height: el.scroll.clientHeight };
      },
      resizeCanvas() {
        canvas.resize();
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
        appearanceTitle();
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
        const preferences = app().preferences;
        doc.documentElement.lang = preferences.language();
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
        el.language.value = preferences.languageChoice();
        appearanceTitle();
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
        panels.renderList();
      },
      // Scrolls the region list, as little as needed, to show a region's row.
      showInList(id) {
        const row = Array.from(el.list.querySelectorAll('[data-region-id]'))
          .find((node) => node.getAttribute('data-region-id') === id);
        if (!row) return;
        const list = el.list.getBoundingClientRect();
        const box = row.getBoundingClientRect();
        if (box.top < list.top) el.list.scrollTop -= list.top - box.top;
        else if (box.bottom > list.bottom) el.list.scrollTop += Math.min(box.bottom - list.bottom, box.top - list.top);
      },
      // Centres a region on the canvas when any of it is out of sight.
      showOnCanvas(region, scale) {
        const canvasBox = el.canvas.getBoundingClientRect();
        const area = el.scroll.getBoundingClientRect();
        const left = canvasBox.left + region.x * scale;
        const top = canvasBox.top + region.y * scale;
        const right = left + region.w * scale;
        const bottom = top + region.h * scale;
        const width = el.scroll.clientWidth;
        const height = el.scroll.clientHeight;
        if (left < area.left || right > area.left + width) {
          el.scroll.scrollLeft += (left + right) / 2 - (area.left + width / 2);
        }
        if (top < area.top || bottom > area.top + height) {
          el.scroll.scrollTop += (top + bottom) / 2 - (area.top + height / 2);
        }
      },
      renderInspector() {
        panels.renderInspector();
      },
    };

    return view;
  }

  page.view = { createDomView };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
