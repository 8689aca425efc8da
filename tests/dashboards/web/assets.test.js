// The runtime's script and style sheet as files: plain ES5 that old browsers parse, ASCII only (the
// builder puts them into a page that is converted between code pages), nothing that escapes the
// page's <script> or <style> element.
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const acorn = require('acorn');
const { runtimeJs, runtimeCss, SOURCE_DIR } = require('./lib/harness');

const assets = path.join(SOURCE_DIR, 'dashboards/assets');
const files = (folder, ext) => fs.readdirSync(path.join(assets, folder)).filter((n) => n.endsWith(ext)).sort();

describe('assets', () => {
    it('every script file and their concatenation parse as ECMAScript 5', () => {
        for (const name of files('js', '.js')) {
            const text = fs.readFileSync(path.join(assets, 'js', name), 'utf8');
            assert.doesNotThrow(() => acorn.parse(text, { ecmaVersion: 5, sourceType: 'script' }), name);
        }
        assert.doesNotThrow(() => acorn.parse(runtimeJs(), { ecmaVersion: 5, sourceType: 'script' }));
    });

    it('rejects what ES5 lacks (the check itself can fail)', () => {
        for (const bad of ['let a = 1;', 'var f = () => 1;', 'var s = `x`;', 'class A {}', 'var {a} = b;'])
            assert.throws(() => acorn.parse(bad, { ecmaVersion: 5 }), bad);
    });

    it('files are ASCII and cannot close the element they are put in', () => {
        const all = files('js', '.js').map((n) => ['js', n]).concat(files('css', '.css').map((n) => ['css', n]));
        assert.ok(all.length >= 2);
        for (const [folder, name] of all) {
            const text = fs.readFileSync(path.join(assets, folder, name), 'latin1');
            const bad = text.search(/[^\x09\x0a\x0d\x20-\x7e]/);
            assert.equal(bad, -1, `${folder}/${name}: non-ASCII byte at ${bad}`);
            assert.doesNotMatch(text, folder === 'js' ? /<\/script/i : /<\/style/i, `${folder}/${name}`);
        }
        assert.match(runtimeCss(), /\.wq-tile/);
    });

    it('puts only WQ into the global scope', () => {
        const vm = require('node:vm');
        const ctx = { navigator: {} };
        ctx.window = ctx;
        vm.createContext(ctx);
        const before = new Set(Object.keys(ctx));
        vm.runInContext(runtimeJs(), ctx);
        const added = Object.keys(ctx).filter((k) => !before.has(k));
        assert.deepEqual(added, ['WQ']);
    });
});
