// What the region list and the inspector say about a region: its severity
// tag, its name, and the groups the list shows.
(function (page) {
  'use strict';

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

  page.listModel = { severityInfo, severityRank, regionName, groupRegions };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
