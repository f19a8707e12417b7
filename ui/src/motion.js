// What moves on the canvas: the marching ants, the scan line, the burn band
// sweeping across at export and the cross-fade to the burned pixels.
(function (page) {
  'use strict';

  const SWEEP_MS = 950;
  const FADE_MS = 150;

  function sweepPosition(elapsedMs) {
    const r = Math.min(1, Math.max(0, elapsedMs / SWEEP_MS));
    return 1 - Math.pow(1 - r, 2.2);
  }

  function createMotion() {
    let sweep = -1; // band position 0..1 while it sweeps, -1 otherwise
    let dashPhase = 0;
    let scanPhase = 0;
    let burnProgress = 0; // how much of the burned bitmap is shown
    let burnTarget = 0;
    return {
      sweep: () => sweep,
      sweeping: () => sweep >= 0,
      dashPhase: () => dashPhase,
      scanPhase: () => scanPhase,
      burnProgress: () => burnProgress,
      burnTarget: () => burnTarget,
      startSweep() {
        sweep = 0;
      },
      moveSweep(elapsedMs) {
        sweep = sweepPosition(elapsedMs);
      },
      // The band has crossed: the burned pixels are fully shown.
      landSweep() {
        sweep = -1;
        burnProgress = 1;
        burnTarget = 1;
      },
      // Fades towards the burned pixels (on) or back to the overlays.
      showBurned(on) {
        burnTarget = on ? 1 : 0;
      },
      // A new image starts with nothing burned or sweeping.
      reset() {
        burnProgress = 0;
        burnTarget = 0;
        sweep = -1;
      },
      // One animation step over the scene ({ hasImage, processing, regions });
      // answers whether another frame is needed.
      advance(dt, reducedMotion, scene) {
        if (!reducedMotion) dashPhase = (dashPhase + dt * 0.018) % 10;
        if (scene.processing) scanPhase = (scanPhase + dt * 0.00036) % 1;
        const step = dt / FADE_MS;
        if (burnProgress < burnTarget) {
          burnProgress = Math.min(burnTarget, burnProgress + step);
        } else if (burnProgress > burnTarget) {
          burnProgress = Math.max(burnTarget, burnProgress - step);
        }
        if (!scene.hasImage) return false;
        if (scene.processing || sweep >= 0) return true;
        if (burnProgress !== burnTarget) return true;
        return !reducedMotion && burnProgress < 1 &&
          scene.regions.some((r) => !r.is_protected);
      },
    };
  }

  page.motion = { SWEEP_MS, FADE_MS, sweepPosition, createMotion };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
