// The page's clock, installed before any script of the page runs (puppeteer evaluateOnNewDocument).
// "fixed": Date starts at the given instant and moves with real time; timers are the browser's.
// "manual": Date and every timer move only with window.__clock.tick(ms), so durations are exact.
'use strict';

function clockSource(startMs, mode) {
    return `(${install.toString()})(${JSON.stringify(startMs)}, ${JSON.stringify(mode)});`;
}

/* eslint-disable no-var */
function install(startMs, mode) {
    var RealDate = Date, realStart = RealDate.now(), elapsed = 0;
    function now() { return mode === 'manual' ? startMs + elapsed : startMs + (RealDate.now() - realStart); }
    function FakeDate(a, b, c, d, e, f, g) {
        var n = arguments.length;
        if (!(this instanceof FakeDate)) return new RealDate(now()).toString();
        if (n === 0) return new RealDate(now());
        if (n === 1) return new RealDate(a);
        return new RealDate(a, b, c === undefined ? 1 : c, d || 0, e || 0, f || 0, g || 0);
    }
    FakeDate.prototype = RealDate.prototype;
    FakeDate.now = now;
    FakeDate.UTC = RealDate.UTC;
    FakeDate.parse = RealDate.parse;
    window.Date = FakeDate;
    var clock = { mode: mode, now: now, tick: function () { return 0; }, pending: function () { return 0; } };
    if (mode === 'manual') {
        var timers = [], seq = 1;
        var add = function (fn, ms, repeat, args) {
            var t = { id: seq++, at: elapsed + Math.max(0, +ms || 0), fn: fn, every: repeat ? Math.max(1, +ms || 0) : 0, args: args };
            timers.push(t);
            return t.id;
        };
        var clear = function (id) {
            for (var i = 0; i < timers.length; i++) if (timers[i].id === id) { timers.splice(i, 1); return; }
        };
        window.setTimeout = function (fn, ms) { return add(fn, ms, false, [].slice.call(arguments, 2)); };
        window.setInterval = function (fn, ms) { return add(fn, ms, true, [].slice.call(arguments, 2)); };
        window.clearTimeout = clear;
        window.clearInterval = clear;
        // Runs every timer due within ms, in time order; returns how many ran.
        clock.tick = function (ms) {
            var end = elapsed + (+ms || 0), ran = 0;
            for (;;) {
                var next = null;
                for (var i = 0; i < timers.length; i++) if (timers[i].at <= end && (!next || timers[i].at < next.at || (timers[i].at === next.at && timers[i].id < next.id))) next = timers[i];
                if (!next) break;
                elapsed = Math.max(elapsed, next.at);
                if (next.every) next.at += next.every; else clear(next.id);
                ran++;
                if (typeof next.fn === 'function') next.fn.apply(window, next.args); else (0, eval)(String(next.fn));
                if (ran > 100000) throw new Error('clock: runaway timers');
            }
            elapsed = end;
            return ran;
        };
        clock.pending = function () { return timers.length; };
    }
    window.__clock = clock;
}

module.exports = { clockSource };
