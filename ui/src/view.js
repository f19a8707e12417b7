// The page's view in the document: the toolbar state, the region list, the
// inspector and the canvas drawing. Only this part and boot.js touch the DOM.
(function (page) {
  'use strict';

  const { escapeHtml, maskedMatch, shortValue } = page.text;
  const { HANDLE, handlePoints } = page.geometry;
  const { LANGUAGES } = page.preferences;
  const { severityInfo, regionName, groupRegions } = page.listModel;

  const COLORS = {
    burn: '#ec8a3a',
    burnLight: '#f2b483',
    keep: '#46c46e',
    select: '#eef0f3',
  };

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
        return new Intl.Collator(getApp().preferences.language()).compare;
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

    // The image's size on screen at the current zoom, in CSS pixels.
    function shownSize() {
      const page = app();
      const scale = page.zoom.scale();
      return {
        width: Math.max(1, Math.round(page.document.width() * scale)),
        height: Math.max(1, Math.round(page.document.height() * scale)),
      };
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
        const { width: w, height: h } = shownSize();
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
      const review = app().document;
      const regions = review.regions();
      el.count.textContent = String(regions.length);
      if (regions.length === 0) {
        const head = review.hasImage() ? t('No regions yet') : t('No image');
        const sub = review.hasImage() ? t('Drag on the canvas to add one') : t('Paste a screenshot');
        el.list.innerHTML = `<div class="placeholder">${ICONS.box}<strong>${escapeHtml(head)}</strong><span>${escapeHtml(sub)}</span></div>`;
        return;
      }
      const html = [];
      for (const group of groupRegions(regions, t, collator())) {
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
          const selected = review.isSelected(region.id);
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
      const review = app().document;
      const reveal = app().editing.revealed();
      const selected = review.regions().filter((r) => review.isSelected(r.id));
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
        const shown = reveal ? escapeHtml(r.value) : escapeHtml(maskedMatch(r.value));
        html.push(`<div class="match${reveal ? ' revealed' : ''}">${shown}</div>`);
        html.push(`<button type="button" class="link" data-action="reveal">${escapeHtml(reveal ? t('Hide') : t('Reveal'))}</button>`);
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
      const page = app();
      const dt = lastFrame === null ? 16 : Math.min(100, Math.max(0, ts - lastFrame));
      lastFrame = ts;
      const more = page.motion.advance(dt, reduced(), {
        hasImage: page.document.hasImage(),
        processing: page.scan.processing(),
        regions: page.document.regions(),
      });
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
        c.lineDashOffset = -app().motion.dashPhase();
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
      const page = app();
      const review = page.document;
      const motion = page.motion;
      const scale = page.zoom.scale();
      const c = ctx2d;
      if (!review.hasImage() || !c) return;
      const { width: W, height: H } = shownSize();
      c.setTransform(el.canvas.width / W, 0, 0, el.canvas.height / H, 0, 0);
      c.clearRect(0, 0, W, H);
      c.imageSmoothingEnabled = true;
      c.imageSmoothingQuality = 'high';
      c.globalAlpha = 1;
      c.globalCompositeOperation = 'source-over';
      c.drawImage(review.image(), 0, 0, W, H);
      const burned = page.exporter.cachedBurn();
      const burnProgress = motion.burnProgress();
      if (burned && burnProgress > 0) {
        c.globalAlpha = burnProgress;
        c.drawImage(burned, 0, 0, W, H);
        c.globalAlpha = 1;
      }
      const sweeping = motion.sweeping();
      const sweepX = W * Math.max(0, motion.sweep());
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
      const shownBurn = burned ? burnProgress : 0;
      if (1 - shownBurn > 0.01) {
        c.save();
        c.globalAlpha = 1 - shownBurn;
        if (sweeping) {
          c.beginPath();
          c.rect(sweepX, 0, W - sweepX, H);
          c.clip();
        }
        const only = review.selectionSize() === 1;
        for (const region of review.regions()) {
          drawOverlay(c, region, only, review.isSelected(region.id), scale);
        }
        const drawing = page.input.drawing();
        if (drawing) {
          const r = drawing.rect;
          c.setLineDash([6, 4]);
          c.lineWidth = 1.5;
          c.strokeStyle = drawing.protect ? COLORS.keep : COLORS.burn;
          c.strokeRect(r.x * scale, r.y * scale, r.w * scale, r.h * scale);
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
      if (page.scan.processing()) {
        const y = motion.scanPhase() * H;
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
      if (page.preferences.theme() === 'hacker') {
        c.save();
        c.fillStyle = 'rgba(0,0,0,0.14)';
        for (let y = 0; y < H; y += 3) c.fillRect(0, y, W, 1);
        c.restore();
      }
    }

    return view;

  }

  page.view = { COLORS, createDomView };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
