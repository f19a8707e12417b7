// The side panels' contents: the region list grouped by category, and the
// inspector of the selected region. Both are drawn anew from the page.
(function (page) {
  'use strict';

  const { escapeHtml, maskedMatch, shortValue } = page.text;
  const { severityInfo, regionName, groupRegions } = page.listModel;
  const { STYLES, FILLS, isReversible } = page.editing;

  const ICONS = {
    lock: '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><rect x="3.5" y="7" width="9" height="6.5" rx="1" fill="none" stroke="currentColor"/><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" fill="none" stroke="currentColor"/></svg>',
    box: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><rect x="4" y="6" width="24" height="20" rx="2" fill="none" stroke="currentColor" stroke-dasharray="3 3"/></svg>',
    stack: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><rect x="6" y="10" width="18" height="14" rx="2" fill="none" stroke="currentColor"/><path d="M10 7h16v13" fill="none" stroke="currentColor"/></svg>',
    cursor: '<svg viewBox="0 0 32 32" width="32" height="32" aria-hidden="true"><path d="M9 6l14 10-6 1.5L20 25l-3 1.5-3.2-7.5L9 23Z" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
    trash: '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.7 9h5.6l.7-9" fill="none" stroke="currentColor" stroke-linejoin="round"/></svg>',
  };

  // `el` holds the list, its count and the inspector elements; `getApp`
  // answers the page.
  function createRegionPanels(el, getApp) {
    const app = () => getApp();
    const t = (key, values) => app().t(key, values);
    const collator = () => {
      try {
        return new Intl.Collator(app().preferences.language()).compare;
      } catch (e) {
        return undefined;
      }
    };

    function placeholder(icon, head, sub) {
      return `<div class="placeholder">${icon}<strong>${escapeHtml(head)}</strong><span>${escapeHtml(sub)}</span></div>`;
    }

    function row(label, content, extraClass) {
      return `<div class="insp-row${extraClass ? ' ' + extraClass : ''}"><span class="insp-label">${escapeHtml(label)}</span><span class="insp-value">${content}</span></div>`;
    }

    function renderList() {
      const review = app().document;
      const regions = review.regions();
      el.count.textContent = String(regions.length);
      if (regions.length === 0) {
        const head = review.hasImage() ? t('No regions yet') : t('No image');
        const sub = review.hasImage() ? t('Drag on the canvas to add one') : t('Paste a screenshot');
        el.list.innerHTML = placeholder(ICONS.box, head, sub);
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
      const segs = STYLES
        .map(([k, label]) => `<button type="button" class="seg${kind === k ? ' active' : ''}" data-style="${k}" title="${escapeHtml(t(label))}">${escapeHtml(t(label))}</button>`).join('');
      html.push(row(t('Fill'), `<span class="segmented">${segs}</span>`, 'stack'));
      if (isReversible(kind)) {
        html.push(`<div class="warning">⚠︎ ${escapeHtml(t('Reversible — not safe for secrets. Use for faces and screenshots only.'))}</div>`);
      } else {
        const options = FILLS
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

    return { renderList, renderInspector };
  }

  page.regionPanels = { createRegionPanels };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
