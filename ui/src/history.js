// The undo history of the region list. Snapshots are the JSON text of the
// whole list; both stacks keep at most `limit` of them.
(function (page) {
  'use strict';

  const UNDO_LIMIT = 100;

  // Pushes a snapshot, keeping at most `limit`; answers the dropped oldest one.
  function pushBounded(stack, snapshot, limit) {
    stack.push(snapshot);
    return stack.length > limit ? stack.shift() : undefined;
  }

  function createHistory(limit = UNDO_LIMIT) {
    let undoStack = [];
    let redoStack = [];
    return {
      // A new edit: remembers the list before it and forgets what was undone.
      // Answers the oldest snapshot if it had to be dropped.
      record(snapshot) {
        const dropped = pushBounded(undoStack, snapshot, limit);
        redoStack = [];
        return dropped;
      },
      // Takes the latest record back, as if the edit never started, putting
      // back the snapshot that record dropped.
      retract(dropped) {
        undoStack.pop();
        if (dropped !== undefined) undoStack.unshift(dropped);
      },
      // Answers the snapshot to go back to, or null; `current` becomes redoable.
      undo(current) {
        if (undoStack.length === 0) return null;
        const snapshot = undoStack.pop();
        pushBounded(redoStack, current, limit);
        return snapshot;
      },
      redo(current) {
        if (redoStack.length === 0) return null;
        const snapshot = redoStack.pop();
        pushBounded(undoStack, current, limit);
        return snapshot;
      },
      clear() {
        undoStack = [];
        redoStack = [];
      },
      canUndo: () => undoStack.length > 0,
      canRedo: () => redoStack.length > 0,
      undoDepth: () => undoStack.length,
      redoDepth: () => redoStack.length,
      // The undoable snapshots, oldest first (a copy).
      snapshots: () => undoStack.slice(),
    };
  }

  page.history = { UNDO_LIMIT, pushBounded, createHistory };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
