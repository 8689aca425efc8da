// The runtime's SHA-256, with which a page checks the modules it fetches, beside node's crypto: the
// same digest of a text's UTF-8 bytes at every padding boundary, for non-ASCII texts and for every
// module file; no digest for a text that has no UTF-8 form.
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { loadRuntime } = require('../lib/runtime');
const { SOURCE_DIR } = require('../lib/harness');
const { moduleFile } = require('./modules');

const WQ = loadRuntime();
const reference = (text) => crypto.createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');

describe('SHA-256 of the page runtime', () => {
    it('gives the published digest of "abc" and of the empty text', () => {
        assert.equal(WQ.sha256('abc'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
        assert.equal(WQ.sha256(''), 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    });

    it('matches node at every length around the padding blocks and for texts of every UTF-8 length', () => {
        const texts = [];
        for (const n of [1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000]) texts.push('x'.repeat(n));
        texts.push('Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144', '\u00a0\u2013\u201e\u201d\u20ac', '\ud83d\ude00 u\u015bmiech \ud83c\udf89',
            '\u0000\u007f\u0080\u07ff\u0800\uffff', '\ud800\udc00\udbff\udfff', '\u0105'.repeat(28), '\u20ac'.repeat(19));
        for (const text of texts) assert.equal(WQ.sha256(text), reference(text), JSON.stringify(text).slice(0, 40));
    });

    it('matches node for every module file', () => {
        const names = fs.readdirSync(path.join(SOURCE_DIR, 'dashboards/assets/modules')).concat(['leaflet.css', 'leaflet.js']);
        assert.ok(names.length >= 13);
        for (const name of names) {
            const text = moduleFile(name);
            assert.equal(WQ.sha256(text), reference(text), name);
        }
    });

    it('gives nothing for a lone surrogate, which has no UTF-8 form', () => {
        for (const text of ['\ud800', 'a\ud800b', 'a\udc00', '\udc00\ud800', '\ud83d'])
            assert.equal(WQ.sha256(text), null, JSON.stringify(text));
    });
});
