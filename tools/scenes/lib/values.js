'use strict';
// Seeded fake values of every detector kind, each made the way the validators
// check it (IBAN mod 97, Luhn, IPv6 group counts, ...), and look-alikes that
// must stay visible. Nothing here is a real credential.

const UPPER = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const LOWER = 'abcdefghijklmnopqrstuvwxyz';
const DIGITS = '0123456789';
const HEX = '0123456789abcdef';
const ALNUM = UPPER + LOWER + DIGITS;
const B64 = ALNUM + '+/';
const B64URL = ALNUM + '-_';

// mulberry32: small, fast and the same on every machine.
function makeRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class Gen {
  constructor(seed) {
    this.random = makeRandom(seed);
  }
  int(lo, hi) {
    return lo + Math.floor(this.random() * (hi - lo + 1));
  }
  pick(list) {
    return list[this.int(0, list.length - 1)];
  }
  chars(set, n) {
    let out = '';
    for (let i = 0; i < n; i += 1) out += set[this.int(0, set.length - 1)];
    return out;
  }
  bool(p = 0.5) {
    return this.random() < p;
  }
}

function base64url(text) {
  return Buffer.from(text, 'utf8').toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function mod97(digits) {
  let r = 0;
  for (const d of digits) r = (r * 10 + Number(d)) % 97;
  return r;
}

function ibanNumeric(text) {
  let out = '';
  for (const c of text) out += /[A-Z]/.test(c) ? String(c.charCodeAt(0) - 55) : c;
  return out;
}

function luhnValid(digits) {
  let sum = 0;
  for (let i = 0; i < digits.length; i += 1) {
    let d = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

function luhnComplete(prefix) {
  for (let d = 0; d < 10; d += 1) {
    if (luhnValid(prefix + d)) return prefix + d;
  }
  throw new Error('unreachable');
}

// True when some run of 13 to 19 digits of the text (a card-number window)
// passes the Luhn check; such texts would also be read as card numbers.
function hasLuhnWindow(text) {
  for (const run of text.match(/\d+/g) || []) {
    for (let len = 13; len <= Math.min(19, run.length); len += 1) {
      for (let i = 0; i + len <= run.length; i += 1) {
        if (luhnValid(run.slice(i, i + len))) return true;
      }
    }
  }
  return false;
}

const FIRST = ['Tara', 'Jonas', 'Mei', 'Aarav', 'Lena', 'Omar', 'Sofia', 'Liam', 'Chioma', 'Mateo', 'Yuki',
  'Noah', 'Ingrid', 'Ravi', 'Elena', 'Kofi', 'Hana', 'Lucas', 'Zara', 'Pavel', 'Amira', 'Felix', 'Nadia', 'Owen'];
const LAST = ['Brennan', 'Keller', 'Tanaka', 'Sharma', 'Novak', 'Haddad', 'Rossi', 'Walsh', 'Okafor', 'Silva',
  'Sato', 'Berg', 'Lindqvist', 'Patel', 'Moreau', 'Mensah', 'Kim', 'Dubois', 'Khan', 'Volkov', 'Nasser', 'Fischer'];
const DOMAINS = ['brightwave.io', 'northwind-labs.de', 'acmecorp.net', 'tidal-systems.co.uk', 'vantage.dev',
  'kestrel.fi', 'orbitalpay.com', 'hollowtree.org', 'quantix.ai', 'fjordline.no'];
const HOST_WORDS = ['db', 'api', 'vault', 'auth', 'cache', 'mq', 'git', 'ci', 'mail', 'edge', 'billing', 'files'];
const ENVS = ['prod', 'stage', 'int', 'eu1', 'us2', 'dr'];

class Values {
  constructor(gen) {
    this.g = gen;
  }

  person() {
    const first = this.g.pick(FIRST);
    const last = this.g.pick(LAST);
    return { first, last, name: `${first} ${last}` };
  }

  // --- the 27 kinds -------------------------------------------------------

  privateKey(type = this.g.pick(['RSA PRIVATE KEY', 'PRIVATE KEY', 'OPENSSH PRIVATE KEY', 'EC PRIVATE KEY']),
    bodyLines = this.g.int(6, 12)) {
    const lines = [`-----BEGIN ${type}-----`];
    for (let i = 0; i < bodyLines - 1; i += 1) lines.push(this.g.chars(B64, 64));
    lines.push(this.g.chars(B64, this.g.int(8, 60)) + this.g.pick(['', '=', '==']));
    lines.push(`-----END ${type}-----`);
    return lines;
  }

  jwt() {
    const header = base64url(JSON.stringify({ alg: this.g.pick(['HS256', 'RS256', 'ES256']), typ: 'JWT' }));
    const payload = base64url(JSON.stringify({
      sub: String(this.g.int(100000, 999999)),
      name: this.person().name,
      iat: this.g.int(1700000000, 1790000000),
    }));
    return `${header}.${payload}.${this.g.chars(B64URL, 43)}`;
  }

  awsAccessKey() {
    return this.g.pick(['AKIA', 'ASIA', 'AROA']) + this.g.chars(UPPER + DIGITS, 16);
  }

  awsSecretKey() {
    return this.g.chars(ALNUM + '/+', 40);
  }

  githubToken() {
    return this.g.pick(['ghp_', 'gho_', 'ghs_']) + this.g.chars(ALNUM, 36);
  }

  stripeKey() {
    return `${this.g.pick(['sk', 'rk', 'pk'])}_${this.g.pick(['live', 'test'])}_${this.g.chars(ALNUM, 24)}`;
  }

  apiKey() {
    return this.g.pick(['sk-', 'sk-ant-']) + this.g.chars(ALNUM, 8) + this.g.chars(ALNUM + '-_', 24) +
      this.g.chars(ALNUM, 4);
  }

  slackToken() {
    const type = this.g.pick(['b', 'p']);
    return `xox${type}-${this.g.int(1000000000, 9999999999)}-${this.g.int(1000000000, 9999999999)}-` +
      this.g.chars(ALNUM, 24);
  }

  googleAPIKey() {
    return 'AIza' + this.g.chars(ALNUM, 20) + this.g.chars(ALNUM + '-_', 13) + this.g.chars(ALNUM, 2);
  }

  bearerToken() {
    return this.g.bool() ? this.jwt() : this.g.chars(ALNUM, 32);
  }

  basicCredential() {
    const user = this.g.pick(['svc-backup', 'deploy', 'admin', 'reporting']);
    return Buffer.from(`${user}:${this.password()}`).toString('base64');
  }

  ntlmHash() {
    return this.g.chars(HEX, 32);
  }

  hashDump() {
    const user = this.g.pick(['Administrator', 'svc_sql', 'krbtgt', 'jdoe', 'backup$']);
    return `${user}:${this.g.int(500, 1600)}:${this.g.chars(HEX, 32)}:${this.g.chars(HEX, 32)}:::`;
  }

  sha256() {
    return this.g.chars(HEX, 64);
  }

  sha1() {
    return this.g.chars(HEX, 40);
  }

  windowsSID() {
    return `S-1-5-21-${this.g.int(1000000000, 4294967295)}-${this.g.int(1000000000, 4294967295)}-` +
      `${this.g.int(100000000, 4294967295)}-${this.g.int(500, 9999)}`;
  }

  password() {
    const word = this.g.pick(['Summer', 'Falcon', 'Orchid', 'Granite', 'Velvet', 'Harbor', 'Quartz']);
    return word + this.g.chars(DIGITS, 2) + this.g.pick(['!', '#', '$', '%', '*']) + this.g.chars(ALNUM, 5);
  }

  connectionString() {
    const scheme = this.g.pick(['postgres', 'postgresql', 'mysql', 'mongodb', 'redis', 'amqp']);
    const port = { postgres: 5432, postgresql: 5432, mysql: 3306, mongodb: 27017, redis: 6379, amqp: 5672 }[scheme];
    const user = this.g.pick(['app', 'svc_orders', 'reporter', 'admin']);
    return `${scheme}://${user}:${this.g.chars(ALNUM, 14)}@${this.hostname()}:${port}/${this.g.pick(['orders', 'main', 'events', '0'])}`;
  }

  ipv4Public() {
    for (;;) {
      const a = this.g.int(11, 223);
      if ([127, 10, 172, 192, 198, 203, 100, 169].includes(a)) continue;
      return `${a}.${this.g.int(0, 255)}.${this.g.int(0, 255)}.${this.g.int(1, 254)}`;
    }
  }

  ipv4Private() {
    switch (this.g.int(0, 2)) {
      case 0: return `10.${this.g.int(0, 255)}.${this.g.int(0, 255)}.${this.g.int(1, 254)}`;
      case 1: return `172.${this.g.int(16, 31)}.${this.g.int(0, 255)}.${this.g.int(1, 254)}`;
      default: return `192.168.${this.g.int(0, 255)}.${this.g.int(1, 254)}`;
    }
  }

  ipv4() {
    return this.g.bool(0.6) ? this.ipv4Public() : this.ipv4Private();
  }

  ipv6() {
    const group = () => this.g.int(1, 0xffff).toString(16);
    switch (this.g.int(0, 2)) {
      case 0: return `fe80::${group()}:${group()}:${group()}:${group()}`;
      case 1: return `2a01:4f8:${group()}:${group()}::${this.g.int(1, 255).toString(16)}`;
      default: return `2606:4700:${group()}:${group()}:${group()}:${group()}:${group()}:${group()}`;
    }
  }

  ipv6LinkLocal() {
    const group = () => this.g.int(1, 0xffff).toString(16);
    return `fe80::${group()}:${group()}:${group()}:${group()}`;
  }

  macAddress(separator = this.g.bool(0.75) ? ':' : '-') {
    const parts = [];
    for (let i = 0; i < 6; i += 1) parts.push(this.g.chars(HEX, 2));
    if (this.g.bool(0.3)) return parts.join(separator).toUpperCase();
    return parts.join(separator);
  }

  hostname() {
    return `${this.g.pick(HOST_WORDS)}-${this.g.pick(ENVS)}-${String(this.g.int(1, 40)).padStart(2, '0')}.` +
      `${this.g.pick(['internal', 'corp', 'svc'])}.${this.g.pick(DOMAINS)}`;
  }

  email(person = this.person()) {
    const local = this.g.pick([
      `${person.first}.${person.last}`.toLowerCase(),
      `${person.last}.${person.first[0]}`.toLowerCase(),
      `${person.first[0]}${person.last}`.toLowerCase(),
    ]);
    return `${local}@${this.g.pick(DOMAINS)}`;
  }

  uncPath() {
    const server = this.g.pick(['fs01', 'FILESRV02', 'nas-backup', 'dc01.corp', 'share-eu']);
    const share = this.g.pick(['finance$', 'Public', 'hr', 'deploy', 'C$']);
    const rest = this.g.pick(['Q3\\payroll.xlsx', 'exports\\2026', 'scripts\\rotate.ps1', 'Users\\keys', 'backup']);
    return `\\\\${server}\\${share}\\${rest}`;
  }

  urlSecret() {
    return this.g.chars(ALNUM, this.g.int(20, 32));
  }

  uuid() {
    const v = this.g.chars(HEX, 32).split('');
    v[12] = '4';
    v[16] = '89ab'[this.g.int(0, 3)];
    const s = v.join('');
    return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
  }

  iban(country = this.g.pick(['DE', 'GB', 'FR', 'NL', 'ES', 'CH', 'NO'])) {
    for (;;) {
      let bban;
      switch (country) {
        case 'DE': bban = this.g.chars(DIGITS, 18); break;
        case 'GB': bban = this.g.pick(['NWBK', 'BARC', 'MIDL', 'LOYD']) + this.g.chars(DIGITS, 14); break;
        case 'FR': bban = this.g.chars(DIGITS, 10) + this.g.chars(UPPER + DIGITS, 11) + this.g.chars(DIGITS, 2); break;
        case 'NL': bban = this.g.pick(['ABNA', 'RABO', 'INGB']) + this.g.chars(DIGITS, 10); break;
        case 'ES': bban = this.g.chars(DIGITS, 20); break;
        case 'CH': bban = this.g.chars(DIGITS, 17); break;
        default: bban = this.g.chars(DIGITS, 11); break;
      }
      const check = 98 - mod97(ibanNumeric(`${bban}${country}00`));
      const iban = `${country}${String(check).padStart(2, '0')}${bban}`;
      if (!hasLuhnWindow(iban)) return iban;
    }
  }

  // Groups of four with `separator` ('' for none).
  creditCard(separator = this.g.pick(['', ' ', '-'])) {
    const prefix = this.g.pick(['4', '51', '55', '2221', '37', '6011']);
    const length = prefix === '37' ? 15 : 16;
    const digits = luhnComplete(prefix + this.g.chars(DIGITS, length - prefix.length - 1));
    if (!separator) return digits;
    if (length === 15) return `${digits.slice(0, 4)}${separator}${digits.slice(4, 10)}${separator}${digits.slice(10)}`;
    return digits.match(/.{4}/g).join(separator);
  }

  phoneE164() {
    for (;;) {
      const country = this.g.pick(['1', '44', '49', '61', '33', '81', '353', '46']);
      const phone = `+${country}${this.g.chars(DIGITS, country === '1' ? 10 : this.g.int(9, 10))}`;
      if (!hasLuhnWindow(phone)) return phone;
    }
  }

  userName() {
    return this.g.pick(['tbrennan', 'jkeller', 'mei.tanaka', 'asharma', 'lnovak', 'ohaddad', 'srossi', 'lwalsh']);
  }
}

module.exports = { Gen, Values, hasLuhnWindow, luhnValid, mod97, ibanNumeric, ALNUM, HEX, DIGITS, LOWER, UPPER };
