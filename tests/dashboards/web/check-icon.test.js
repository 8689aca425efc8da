// A grayed check filter with an icon, on a desktop and on a phone: each of its three states ("both",
// "1", "0") looks different on the button itself, in shape and not in colour alone (the outlines of
// the buttons' pictures differ), and says which it is in its accessible name; on a phone the button
// shows its caption. A check with an icon that is not grayed is pressed or not.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table } = require('./lib/harness');
const { decodePng, outline, shapeDifference } = require('./lib/png');

function page() {
    const def = {
        title: 'Zadania', now: '2025-03-10',
        filters: [{ key: 'pilne', type: 'check', grayed: true, icon: 'alert', label: 'Pilne' }, { key: 'moje', type: 'check', icon: 'star', label: 'Moje' }],
        tabs: [{ title: 'T', sections: [{ items: [{ type: 'probe', title: 'Zadania', source: 'z', uses: ['pilne'] }] }] }],
    };
    const set = (v, n) => ({ p: { pilne: v }, d: table(['ZADANIA'], [[n]]) });
    const data = { at: '10.03.2025 11:58', vary: { pilne: ['1', '0'], moje: ['1'] }, src: { Z: { keys: ['pilne'], sets: [set('', 140), set('1', 56), set('0', 84)] } } };
    return assemblePage({ def, data, extraJs: [PROBE_KIND] });
}

// The accessibility node of a selector's element.
async function axNode(p, selector) {
    const el = await p.page.$(selector);
    return p.page.accessibility.snapshot({ root: el, interestingOnly: false });
}

for (const [width, touch] of [[1440, false], [390, true]]) {
    describe(`a grayed check with an icon at ${width} px`, () => {
        let browser, p;
        before(async () => {
            browser = await Browser.launch();
            p = await browser.open(page(), { width, height: 700, touch });
            await p.waitFor(() => document.querySelector('.probe'), 'drawn');
        });
        after(async () => { await browser.close(); });

        it('its three states differ on the button in shape and in name, with the data of each', async () => {
            // one frame for every state: the button with room for a mark on its corner
            const clip = await p.eval(() => { const r = document.querySelector('#wq-f0 button').getBoundingClientRect(); return { x: r.x - 10, y: r.y - 10, width: r.width + 20, height: r.height + 20 }; });
            const states = [];
            for (let i = 0; i < 3; i++) {
                if (i) {
                    const shown = states[i - 1].shown;
                    await p.page.click('#wq-f0 button');
                    await p.waitFor((n) => document.querySelector('.probe') && document.querySelector('.probe').textContent !== n, 'redrawn', shown);
                }
                // the pointer away, so that no state is pictured hovered
                await p.page.mouse.move(width - 5, 690);
                const node = await axNode(p, '#wq-f0 button');
                const seen = await p.eval(() => {
                    const caption = document.querySelector('#wq-f0 .wq-chk-t'), b = document.querySelector('#wq-f0 button').getBoundingClientRect(), c = caption && caption.getBoundingClientRect();
                    return { value: WQ.findFilter('pilne').value, shown: document.querySelector('.probe').textContent,
                        caption: caption && caption.offsetWidth > 0 && c.left >= b.left && c.right <= b.right ? caption.textContent : '' };
                });
                const shot = decodePng(await p.page.screenshot({ clip: Object.assign({ scale: 2 }, clip) }));
                states.push(Object.assign(seen, { role: node.role, name: node.name, shape: outline(shot) }));
            }
            assert.deepEqual(states.map((s) => [s.value, s.shown, s.role, s.name]), [
                ['', '140', 'button', 'Pilne: wszystkie'], ['1', '56', 'button', 'Pilne: tak'], ['0', '84', 'button', 'Pilne: nie']]);
            // a caption to read on a phone, where nothing can be hovered
            assert.deepEqual(states.map((s) => s.caption), touch ? ['Pilne', 'Pilne', 'Pilne'] : ['', '', '']);
            for (const [a, b] of [[0, 1], [1, 2], [0, 2]]) {
                const d = shapeDifference(states[a].shape, states[b].shape);
                assert.ok(d >= 40, `states ${a} and ${b}: their outlines differ by ${d} pixels`);
            }
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });

        it('a check with an icon that is not grayed is pressed or not', async () => {
            const before = await axNode(p, '#wq-f1 button');
            await p.page.click('#wq-f1 button');
            await p.waitFor(() => WQ.findFilter('moje').value === '1', 'on');
            const after = await axNode(p, '#wq-f1 button');
            assert.deepEqual([before.name, before.pressed, after.name, after.pressed], ['Moje', false, 'Moje', true]);
        });
    });
}
