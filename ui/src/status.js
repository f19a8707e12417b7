// The status line and the busy indicator: what the page last said, and the
// spinner while a scan or any other step the user waits for is running.
// A step that ends within BUSY_DELAY_MS shows nothing, so quick steps on
// small images do not flicker; a longer one shows the spinner and its own
// text, and puts back what the line said before when nothing else was said
// meanwhile.
(function (page) {
  'use strict';

  const BUSY_DELAY_MS = 300;

  // `view` shows the text and the spinner; `later` (callback, ms) runs a
  // callback once after a delay.
  function createStatus(view, later) {
    let text = '';
    let scanning = false;
    let showing = null; // the step whose text the line shows, if any
    let visibleSteps = 0; // steps past their delay and not yet ended

    function show(next) {
      text = String(next);
      view.setStatus(text);
    }

    function set(next) {
      showing = null;
      show(next);
    }

    function spin() {
      view.setSpinner(scanning || visibleSteps > 0);
    }

    function setScanning(on) {
      scanning = !!on;
      spin();
    }

    // Starts a step; `label` is the text to show for it, or null to keep the
    // line as it is. Answers the function that ends the step (once).
    function begin(label) {
      const step = { label, ended: false, visible: false, before: null, beforeStep: null };
      later(() => {
        if (step.ended) return;
        step.visible = true;
        visibleSteps += 1;
        if (label) {
          step.before = text;
          step.beforeStep = showing;
          showing = step;
          show(label);
        }
        spin();
      }, BUSY_DELAY_MS);
      return function end() {
        if (step.ended) return;
        step.ended = true;
        if (!step.visible) return;
        visibleSteps -= 1;
        if (showing === step) {
          // Back to the last text that is not an ended step's own.
          let back = step.beforeStep;
          let restored = step.before;
          while (back && back.ended) {
            restored = back.before;
            back = back.beforeStep;
          }
          showing = back;
          show(restored);
        }
        spin();
      };
    }

    // Runs `work` (a function answering a promise) as a step.
    async function during(label, work) {
      const end = begin(label);
      try {
        return await work();
      } finally {
        end();
      }
    }

    return { set, text: () => text, setScanning, begin, during };
  }

  page.status = { BUSY_DELAY_MS, createStatus };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
