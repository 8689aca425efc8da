// By hand: a PNG of the page of every tile kind, with its icons and filter controls, in each theme
// variant, for looking at.
//   NODE_PATH=build/dash-web/node_modules node tests/dashboards/web/tiles/screenshots.js OUT_DIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { Browser, assemblePage } = require('../lib/harness');
const fixture = require('./fixtures/themed');
const themes = require('./themes.json');

(async () => {
    const out = process.argv[2];
    if (!out) { console.error('usage: screenshots.js OUT_DIR'); process.exit(64); }
    fs.mkdirSync(out, { recursive: true });
    const browser = await Browser.launch();
    try {
        for (const t of themes.themes) {
            for (const dark of [false, true]) {
                const def = Object.assign(fixture.definition(), { theme: t.key, dark, subtitle: t.label + (dark ? ' (ciemny)' : ''),
                    notices: [{ text: 'Belka z informacją', title: 'Uwaga', color: 'warn' }], footer: { text: 'Stopka pulpitu' } });
                const p = await browser.open(assemblePage({ def, data: fixture.staticData() }), { width: 1400, height: 900 });
                await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('.wq-tgrid'), 'drawn');
                const file = path.join(out, `${t.key}-${dark ? 'dark' : 'light'}.png`);
                await p.page.screenshot({ path: file, fullPage: true });
                await p.close();
                console.log(file);
            }
        }
    } finally {
        await browser.close();
    }
})();
