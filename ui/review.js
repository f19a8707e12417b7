// Review decisions: merges each new scan result with what the user already
// reviewed, so a rescan neither brings back a deleted suggestion nor
// overwrites an edited one. One instance per image.
(function (root) {
  'use strict';

  function deepCopy(value) {
    return JSON.parse(JSON.stringify(value));
  }

  function regionKey(region) {
    return JSON.stringify([
      region.category, region.value, region.x, region.y, region.w, region.h,
    ]);
  }

  function sameRecord(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
  }

  class ReviewDecisions {
    constructor() {
      this.originals = new Map(); // id -> copy of the suggestion as last planned
      this.active = new Set(); // ids planned by the previous merge
      this.dismissed = new Set(); // ids of suggestions the user deleted
    }

    merge(planned, current) {
      const byId = new Map();
      for (const region of current) byId.set(region.id, region);

      // A region that is back on the page (an undo) is no longer dismissed;
      // a suggestion planned last time and now missing was deleted.
      for (const id of byId.keys()) this.dismissed.delete(id);
      for (const id of this.active) {
        if (!byId.has(id)) this.dismissed.add(id);
      }

      // Manual regions and chrome strips keep the front of the list.
      const result = current.filter((region) => !this.originals.has(region.id));
      const handled = new Set();

      for (const region of planned) {
        let match = null;
        const key = regionKey(region);
        for (const [id, old] of this.originals) {
          // An entry already matched in this merge is not matched twice, so
          // two identical findings never end up sharing one id.
          if (!handled.has(id) && regionKey(old) === key) {
            match = [id, old];
            break;
          }
        }
        if (match) {
          const [id, old] = match;
          handled.add(id);
          if (this.dismissed.has(id)) continue;
          const reviewed = byId.get(id);
          if (reviewed && !sameRecord(reviewed, old)) {
            result.push(reviewed); // the user's edit wins
          } else {
            const suggestion = Object.assign({}, region, { id });
            result.push(suggestion);
            this.originals.set(id, deepCopy(suggestion));
          }
        } else {
          handled.add(region.id);
          result.push(region);
          this.originals.set(region.id, deepCopy(region));
        }
      }

      // An edited suggestion that the scan no longer plans stays.
      for (const [id, old] of this.originals) {
        if (handled.has(id)) continue;
        const reviewed = byId.get(id);
        if (reviewed && !sameRecord(reviewed, old)) result.push(reviewed);
      }

      this.active = handled;
      return result;
    }
  }

  root.ReviewDecisions = ReviewDecisions;
  if (typeof module !== 'undefined' && module.exports) {
    module.exports = { ReviewDecisions, regionKey };
  }
})(typeof window !== 'undefined' ? window : globalThis);
