'use strict';
// Markup helpers of the scenes. Every piece of visible text sits in an element
// of class "ln" (one ground-truth line: a cell, an editor line, a label);
// planted values are spans with data-v (kind) and data-id, look-alikes spans
// with data-look. Plain strings are escaped; pieces made here are not.

const { Gen, Values } = require('./values');

function esc(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

class Piece {
  constructor(html, text) {
    this.html = html;
    this.text = text;
  }
}

// Joins strings (escaped) and pieces (as they are).
function H(...parts) {
  return parts.flat(Infinity).map((p) => (p instanceof Piece ? p.html : esc(p))).join('');
}

// One ground-truth line: `tag` element of class "ln" holding the parts.
function ln(parts, { cls = '', tag = 'div', style = '' } = {}) {
  const attrs = `class="ln${cls ? ` ${cls}` : ''}"${style ? ` style="${style}"` : ''}`;
  return `<${tag} ${attrs}>${H(parts)}</${tag}>`;
}

class Scene {
  constructor(seed) {
    this.g = new Gen(seed);
    this.v = new Values(this.g);
    this.nextId = 1;
  }

  // A planted value of `kind`; `id` joins several spans into one value (the
  // lines of a private-key block).
  val(kind, text, id = this.nextId++) {
    return new Piece(`<span data-v="${kind}" data-id="${id}">${esc(text)}</span>`, text);
  }

  look(what, text) {
    return new Piece(`<span data-look="${what}">${esc(text)}</span>`, text);
  }

  newId() {
    return this.nextId++;
  }
}

module.exports = { esc, H, ln, Piece, Scene };
