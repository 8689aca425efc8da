/* Charts: axis steps, least squares and the SVG of the ten chart kinds, all as strings. */
(function (WQ) {
  'use strict';

  var STEPS = [1, 2, 2.5, 5, 10];

  function round12(v) { return parseFloat(v.toPrecision(12)); }

  // The step of an axis over `span`: 1, 2, 2.5, 5 or 10 times a power of ten, about `want` steps.
  WQ.niceStep = function (span, want) {
    want = want || 4;
    if (!(span > 0) || !isFinite(span)) return 1;
    var raw = span / want, p = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10)), f = raw / p, i;
    for (i = 0; i < STEPS.length; i++) if (STEPS[i] >= f - 1e-9) return round12(STEPS[i] * p);
    return round12(10 * p);
  };

  // An axis holding lo..hi and zero: its ends and ticks.
  WQ.niceAxis = function (lo, hi, want) {
    lo = Math.min(0, isFinite(lo) ? lo : 0);
    hi = Math.max(0, isFinite(hi) ? hi : 0);
    if (hi === lo) hi = lo + 1;
    var step = WQ.niceStep(hi - lo, want), min = round12(Math.floor(lo / step + 1e-9) * step);
    var max = round12(Math.ceil(hi / step - 1e-9) * step), ticks = [], v;
    for (v = min; v <= max + step / 2; v += step) ticks.push(round12(v));
    return { min: min, max: max, step: step, ticks: ticks };
  };

  // y = a + b*x over the points (x, y) with y a number; null under two points.
  WQ.leastSquares = function (ys) {
    var n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, i, d;
    for (i = 0; i < ys.length; i++) {
      if (typeof ys[i] !== 'number' || !isFinite(ys[i])) continue;
      n++; sx += i; sy += ys[i]; sxx += i * i; sxy += i * ys[i];
    }
    d = n * sxx - sx * sx;
    if (n < 2 || d === 0) return null;
    var b = (n * sxy - sx * sy) / d;
    return { a: (sy - b * sx) / n, b: b, n: n };
  };

  // Decimals that show every tick of a step exactly (2.5 -> 1, 0.25 -> 2).
  function stepDecimals(step) {
    var d = 0;
    while (d < 6 && Math.abs(Math.round(step * Math.pow(10, d)) - step * Math.pow(10, d)) > 1e-6) d++;
    return d;
  }

  // Axis labels: thousands and millions shortened, smaller values with the step's decimals.
  WQ.axisLabel = function (v, step) {
    return Math.abs(v) >= 1000 ? WQ.axisNum(v) : WQ.num(v, stepDecimals(step || 1));
  };

  // A row's value of a column named in the definition, found as every tile finds it (the exact name,
  // else without regard to case: sources give upper-case names); null when the row lacks it.
  function at(row, name) { var v = WQ.cell(row, name); return v === undefined ? null : v; }
  function num(v) {
    if (v === null || v === undefined || v === '') return null;
    var n = typeof v === 'number' ? v : parseFloat(String(v).replace(',', '.'));
    return isFinite(n) ? n : null;
  }
  WQ.chartNum = num;

  function fmtVal(v, format, def) { return WQ.fmtOf(v, def, format); }

  // A category label cut to `chars` characters.
  WQ.cutLabel = function (text, chars) {
    text = String(text === null || text === undefined ? '' : text);
    return text.length > chars ? text.substring(0, chars) : text;
  };

  // The width in px of a chart text of `size` px in the page's font; a guess where there is no canvas.
  var measure = null;
  function textW(text, size) {
    text = String(text);
    if (measure === null) {
      var c = typeof document !== 'undefined' && document.body ? document.createElement('canvas') : null;
      measure = c && c.getContext ? c.getContext('2d') : false;
      if (measure) measure.family = (window.getComputedStyle ? getComputedStyle(document.body).fontFamily : '') || 'sans-serif';
    }
    if (!measure) return text.length * size * 0.6;
    measure.font = size + 'px ' + measure.family;
    return measure.measureText(text).width;
  }
  // Upright value labels may take this many px above their bars: a shortened amount with its unit.
  var LABEL_PX = 11, ROW_MIN = 14, UPRIGHT_PX = 64;
  // A category label of at most `chars` characters and `room` px: one cut ends with "\u2026".
  function fitLabel(text, chars, room) {
    var whole = WQ.str(text), t = WQ.cutLabel(whole, chars);
    if (t === whole && textW(t, LABEL_PX) <= room) return t;
    t = t.substring(0, Math.max(1, chars - 1));
    while (t.length > 1 && textW(t + '\u2026', LABEL_PX) > room) t = t.substring(0, t.length - 1);
    return t.replace(/\s+$/, '') + '\u2026';
  }
  // A value label at most `room` px wide: amounts from 10 000 shortened to tys., mln or mld with one
  // decimal or none, always with the format's unit (a label without it would read as another
  // quantity beside one with it); '' when nothing fits.
  function valueText(v, format, def, room) {
    var full = fmtVal(v, format, def), tries = [full], unit = /^(money|number|hours)$/.test(format) && /[\u00a0 ]([^\d\s\u00a0,]+)$/.exec(full);
    if (Math.abs(v) >= 1e4 && /^(money|number|hours)$/.test(format)) {
      var a = WQ.valueLabel(v), b = WQ.valueLabel(v, 1);
      tries = unit ? [a + '\u00a0' + unit[1], b + '\u00a0' + unit[1]] : [a, b];
    }
    for (var i = 0; i < tries.length; i++) if (textW(tries[i], LABEL_PX) <= room) return tries[i];
    return '';
  }
  // A value label of no format: one decimal or none, whichever fits `room` px; '' when neither does.
  function autoText(v, room) {
    var a = WQ.valueLabel(v), b = WQ.valueLabel(v, 1);
    return textW(a, LABEL_PX) <= room ? a : textW(b, LABEL_PX) <= room ? b : '';
  }
  // Places a text of size LABEL_PX centred at x with its baseline at y, moved up above any box it
  // would cover (the labels placed before it, the `bars` and the `lines` it would lie on); false
  // when it would leave the picture at the top.
  function placeLabel(boxes, x, y, w, lines, bars, h) {
    var all = lines ? boxes.concat(lineBoxes(lines, x - w / 2 - 2, x + w / 2 + 2)) : boxes;
    h = h || LABEL_PX;
    if (bars) all = all.concat(bars);
    for (var moved = true, k = 0; moved && k < 40; k++) {
      moved = false;
      for (var i = 0; i < all.length; i++) {
        var b = all[i];
        // the descent of the text reaches 3 px below its baseline
        if (x - w / 2 < b.r + 2 && b.l < x + w / 2 + 2 && y - h < b.b && b.t < y + 3) { y = b.t - 3; moved = true; }
      }
    }
    if (y - h < 0) return false;
    boxes.push({ l: x - w / 2, r: x + w / 2, t: y - h, b: y + 2 });
    return y;
  }
  // Where lines (point lists, null for a gap) pass between l and r: per line, the box from its
  // highest to its lowest point there, widened by the half of a point's dot.
  function lineBoxes(lines, l, r) {
    var out = [], i, j, p, q, lo, hi, a, b;
    function at(p, q, x) { return q[0] === p[0] ? p[1] : p[1] + (q[1] - p[1]) * (x - p[0]) / (q[0] - p[0]); }
    for (i = 0; i < lines.length; i++) {
      lo = Infinity; hi = -Infinity;
      for (j = 0; j < lines[i].length; j++) {
        p = lines[i][j];
        if (!p) continue;
        if (p[0] >= l && p[0] <= r) { lo = Math.min(lo, p[1]); hi = Math.max(hi, p[1]); }
        q = lines[i][j + 1];
        if (!q || Math.max(p[0], q[0]) < l || Math.min(p[0], q[0]) > r) continue;
        a = at(p, q, Math.max(l, Math.min(p[0], q[0])));
        b = at(p, q, Math.min(r, Math.max(p[0], q[0])));
        lo = Math.min(lo, a, b); hi = Math.max(hi, a, b);
      }
      if (hi >= lo) out.push({ l: l, r: r, t: lo - 4, b: hi + 4 });
    }
    return out;
  }

  // Which of the labels to show: every k-th, with the smallest k that keeps each shown label at least
  // `gap` px from the next one, counted from the first label or, where that does not fit, back from
  // the last. Boxes ({l, r, t, b}) are in order along the axis; on a ring (a radar) the last shown
  // label keeps apart from the first shown too.
  WQ.thinLabels = function (boxes, gap, ring) {
    var n = boxes.length, k, from = 0, out = [], i;
    function apart(a, b) { return a.r + gap <= b.l || b.r + gap <= a.l || a.b + gap <= b.t || b.b + gap <= a.t; }
    function fits(first) {
      var i, last = first;
      for (i = first; i + k < n; i += k) { if (!apart(boxes[i], boxes[i + k])) return false; last = i + k; }
      return !ring || last === first || apart(boxes[last], boxes[first]);
    }
    for (k = 1; k < n; k++) {
      if (fits(0)) break;
      if (fits((n - 1) % k)) { from = (n - 1) % k; break; }
    }
    for (i = 0; i < n; i++) out.push(i >= from && (i - from) % k === 0);
    return out;
  };
  // The box of a text of LABEL_PX drawn centred on x with its baseline at y.
  function textBox(x, y, w) { return { l: x - w / 2, r: x + w / 2, t: y - LABEL_PX, b: y + 3 }; }

  var KIND_CLASS = { accent: 'accent', muted: 'text3', ok: 'ok', warn: 'warn', bad: 'bad', neutral: 'neutral' };
  function colourClass(word) {
    if (/^s[1-6]$/.test(word)) return 'wq-c-' + word;
    return KIND_CLASS[word] ? 'wq-c-' + KIND_CLASS[word] : '';
  }

  // Categories and series out of the rows, as the definition asks.
  WQ.chartModel = function (def, rows) {
    var cats = [], series = [], i, j, s, kinds = def.seriesKinds || {}, axis = def.seriesAxis || {};
    var lines = def.seriesLines || {}, colours = def.seriesColors || {}, catCol = def.category;
    var catFmt = def.catFormat;
    function catLabel(row) {
      var v = at(row, catCol);
      return catFmt && WQ.fmt ? WQ.fmt(v, catFmt, {}) : (v === null || v === undefined ? '\u2014' : String(v));
    }
    if (def.seriesFrom && def.seriesFrom.column) {
      var sIndex = {}, cIndex = {}, key, sc = def.seriesFrom.column, vc = def.seriesFrom.value;
      for (i = 0; i < rows.length; i++) {
        key = String(at(rows[i], catCol));
        if (!cIndex.hasOwnProperty(key)) { cIndex[key] = cats.length; cats.push({ label: catLabel(rows[i]), row: rows[i], ri: i }); }
      }
      for (i = 0; i < rows.length; i++) {
        key = String(at(rows[i], sc));
        if (!sIndex.hasOwnProperty(key)) {
          sIndex[key] = series.length;
          s = { name: key, label: key, values: [], kind: def.kind === 'line' ? 'line' : 'col', right: false, dash: false };
          for (j = 0; j < cats.length; j++) s.values.push(null);
          series.push(s);
        }
        s = series[sIndex[key]];
        j = cIndex[String(at(rows[i], catCol))];
        var v = num(at(rows[i], vc));
        if (v !== null) s.values[j] = (s.values[j] || 0) + v;
      }
    } else {
      for (i = 0; i < rows.length; i++) cats.push({ label: catLabel(rows[i]), row: rows[i], ri: i });
      var list = def.series || [];
      for (i = 0; i < list.length; i++) {
        s = { name: list[i].column, label: list[i].label || list[i].column, format: list[i].format, values: [],
          kind: kinds[list[i].column] === 'line' || def.kind === 'line' ? 'line' : 'col',
          right: axis[list[i].column] === 'right', dash: lines[list[i].column] === 'dash' };
        for (j = 0; j < rows.length; j++) s.values.push(num(at(rows[j], list[i].column)));
        series.push(s);
      }
    }
    for (i = 0; i < series.length; i++) {
      series[i].cls = colourClass(colours[series[i].name]) || 'wq-c-s' + (i % 6 + 1);
      if (def.compare && i > 0) series[i].cls = i === 1 ? 'wq-c-cmp' : 'wq-c-cmp2';
    }
    return { cats: cats, series: series };
  };

  function attr(v) { return WQ.esc(String(v)); }
  // A coordinate to one decimal as text, built from integers (much cheaper than a fraction's digits).
  function px(v) {
    var r = Math.round(v * 10), a = r < 0 ? -r : r, i = Math.floor(a / 10), f = a - i * 10;
    return (r < 0 ? '-' : '') + i + (f ? '.' + f : '');
  }
  // The category of a mark and the row the runtime's click action gets.
  function di(model, j) { return ' data-i="' + j + '" data-wq-row="' + model.cats[j].ri + '"'; }

  function legendHtml(items) {
    var h = '<div class="wq-legend">', i;
    for (i = 0; i < items.length; i++) {
      h += '<span class="wq-lg' + (items[i].dash ? ' wq-lg-dash' : '') + '"><i class="' + items[i].cls + '"' +
        (items[i].fill ? ' style="background:' + attr(items[i].fill) + '"' : '') + '></i>' + WQ.esc(items[i].label) + '</span>';
    }
    return h + '</div>';
  }

  // Slice colour of a category: a colour from the colour rules, else the palette.
  function sliceColour(def, cat, i, v, max) {
    if (def.colorRules || def.colorFrom || def.colorScale) {
      var c = WQ.toneOf(def, cat.row, v, max);
      if (c.style || c.cls) return { fill: c.style, cls: c.cls };
    }
    return { fill: '', cls: 'wq-c-s' + (i % 6 + 1) };
  }
  function paint(c) { return c.fill ? ' style="fill:' + attr(c.fill) + '"' : ''; }

  function goalValues(def, model) {
    if (def.goal === undefined || def.goal === null || def.goal === '') return null;
    var out = [], i;
    for (i = 0; i < model.cats.length; i++) out.push(typeof def.goal === 'number' ? def.goal : num(at(model.cats[i].row, def.goal)));
    return out;
  }

  var LABEL_GAP = 6;
  // The category labels under the plot, thinned by their measured widths. Each lies under the middle
  // of its band, moved in where it would reach past `lo` (clear of the value axis' labels) or `hi`.
  function catLabels(def, model, x0, band, y, lo, hi) {
    var chars = def.labelChars > 0 ? def.labelChars : (def.catFormat ? 8 : 3), texts = [], boxes = [], h = '', i, w, x;
    for (i = 0; i < model.cats.length; i++) {
      texts.push(WQ.cutLabel(model.cats[i].label, chars));
      w = textW(texts[i], LABEL_PX);
      x = Math.max(lo + w / 2, Math.min(hi - w / 2, x0 + band * (i + 0.5)));
      boxes.push(textBox(x, y, w));
    }
    var show = WQ.thinLabels(boxes, LABEL_GAP);
    for (i = 0; i < model.cats.length; i++) {
      if (!show[i]) continue;
      h += '<text class="wq-cat" x="' + px((boxes[i].l + boxes[i].r) / 2) + '" y="' + y + '" text-anchor="middle">' +
        WQ.esc(texts[i]) + '<title>' + WQ.esc(model.cats[i].label) + '</title></text>';
    }
    return h;
  }

  function pathOf(points) {
    var d = '', i, pen = false;
    for (i = 0; i < points.length; i++) {
      if (!points[i]) { pen = false; continue; }
      d += (pen ? 'L' : 'M') + px(points[i][0]) + ' ' + px(points[i][1]);
      pen = true;
    }
    return d;
  }

  // One overlay for hovering and clicking: the category under the pointer comes from its x.
  function hitArea(x0, band, n, top, h) {
    return '<rect class="wq-hit" data-x0="' + px(x0) + '" data-band="' + band + '" data-n="' + n + '" x="' + px(x0) + '" y="' + top + '" width="' + px(band * n) + '" height="' + h + '"/>';
  }

  // Columns, lines, stacked and stacked to 100 %: categories across, values up.
  function cartesian(def, model, W, H) {
    var kind = def.kind || 'columns', stacked = kind === 'stacked' || kind === 'stacked100', pct = kind === 'stacked100';
    var left = [], right = [], i, j, s, v, lo = Infinity, hi = -Infinity, rlo = Infinity, rhi = -Infinity;
    var goal = goalValues(def, model), fc = null, legend = [], out = '';
    for (i = 0; i < model.series.length; i++) (model.series[i].right ? right : left).push(model.series[i]);
    if (def.forecast) { fc = []; for (i = 0; i < model.cats.length; i++) fc.push(num(at(model.cats[i].row, def.forecast))); }
    var n = model.cats.length, totals = [], negs = [];
    for (j = 0; j < n; j++) {
      if (stacked) { totals.push(0); negs.push(0); }
      for (i = 0; i < left.length; i++) {
        v = left[i].values[j];
        if (v === null) continue;
        if (stacked) { if (v >= 0) totals[j] += v; else negs[j] += v; } else { lo = Math.min(lo, v); hi = Math.max(hi, v); }
      }
      if (stacked) { lo = Math.min(lo, negs[j]); hi = Math.max(hi, totals[j]); }
      for (i = 0; i < right.length; i++) if (right[i].values[j] !== null) { rlo = Math.min(rlo, right[i].values[j]); rhi = Math.max(rhi, right[i].values[j]); }
      if (goal && goal[j] !== null) hi = Math.max(hi, goal[j]);
      if (fc && fc[j] !== null) { hi = Math.max(hi, fc[j]); lo = Math.min(lo, fc[j]); }
    }
    var ax = pct ? WQ.niceAxis(0, 100) : WQ.niceAxis(lo, hi), rax = right.length ? WQ.niceAxis(rlo, rhi) : null;
    var cols = [], valueLabels = [], barBoxes = [];
    for (i = 0; i < model.series.length; i++) if (model.series[i].kind === 'col' && !(kind === 'line')) cols.push(model.series[i]);
    var padL = 44, padR = rax ? 44 : 10, plotW = Math.max(20, W - padL - padR), band = plotW / Math.max(1, n);
    // The first series' value labels across their band; where one does not fit there, all stand
    // upright over their bars (above them a strip as tall as the longest), or on bands too narrow
    // even for that the ones that do not fit are left out.
    var vTexts = [], upright = false, vH = 14;
    function vText(v, room) { return def.valueLabels === 'auto' ? autoText(v, room) : valueText(v, def.valueLabels, def, room); }
    if (def.valueLabels && cols.length && !stacked) {
      for (j = 0; j < n; j++) {
        v = cols[0].values[j];
        vTexts.push(v === null ? '' : vText(v, band - 4));
        if (v !== null && !vTexts[j]) upright = true;
      }
      if (upright && band >= LABEL_PX + 4) {
        for (j = 0, vH = 0; j < n; j++) {
          if (cols[0].values[j] !== null) vTexts[j] = vText(cols[0].values[j], UPRIGHT_PX);
          vH = Math.max(vH, textW(vTexts[j], LABEL_PX) + 6);
        }
      } else upright = false;
    }
    var top = 10 + (def.valueLabels ? vH : 0) + (def.changeLabels ? 14 : 0), bottom = 24, plotH = Math.max(20, H - top - bottom);
    function y(val, a) { a = a || ax; return top + plotH - (val - a.min) / (a.max - a.min) * plotH; }
    for (i = 0; i < ax.ticks.length; i++) {
      out += '<line class="wq-gl" x1="' + padL + '" x2="' + (padL + plotW) + '" y1="' + px(y(ax.ticks[i])) + '" y2="' + px(y(ax.ticks[i])) + '"/>' +
        '<text class="wq-tick" x="' + (padL - 6) + '" y="' + px(y(ax.ticks[i]) + 4) + '" text-anchor="end">' + WQ.esc(WQ.axisLabel(ax.ticks[i], ax.step) + (pct ? '%' : '')) + '</text>';
    }
    if (rax) {
      out += '<g class="wq-raxis">';
      for (i = 0; i < rax.ticks.length; i++)
        out += '<text class="wq-tick wq-rtick" x="' + (padL + plotW + 6) + '" y="' + px(y(rax.ticks[i], rax) + 4) + '">' + WQ.esc(WQ.axisLabel(rax.ticks[i], rax.step)) + '</text>';
      out += '</g>';
    }
    var colourRules = cols.length === 1 && (def.colorRules || def.colorFrom || def.colorScale);
    // columns
    if (stacked) {
      for (j = 0; j < n; j++) {
        var up = 0, down = 0, w = band * 0.64, x = padL + band * j + (band - w) / 2, tot = 0;
        for (i = 0; i < cols.length; i++) tot += Math.abs(cols[i].values[j] || 0);
        for (i = 0; i < cols.length; i++) {
          v = cols[i].values[j];
          if (v === null || v === 0) continue;
          if (pct) v = tot ? Math.abs(v) / tot * 100 : 0;
          var base = v >= 0 ? up : down, end = base + v;
          if (v >= 0) up = end; else down = end;
          out += '<rect class="wq-bar ' + cols[i].cls + '"' + di(model, j) + ' x="' + px(x) + '" y="' + px(Math.min(y(base), y(end))) +
            '" width="' + px(w) + '" height="' + px(Math.abs(y(base) - y(end))) + '"/>';
        }
      }
    } else if (cols.length) {
      var gw = band * 0.72, bw = gw / cols.length;
      for (j = 0; j < n; j++) {
        for (i = 0; i < cols.length; i++) {
          v = cols[i].values[j];
          if (v === null) continue;
          var c = colourRules ? sliceColour(def, model.cats[j], i, v) : { cls: cols[i].cls, fill: '' };
          var bx = padL + band * j + (band - gw) / 2 + bw * i, y0 = y(0), y1 = y(v);
          out += '<rect class="wq-bar ' + c.cls + '"' + di(model, j) + paint(c) + ' x="' + px(bx + 1) + '" y="' + px(Math.min(y0, y1)) +
            '" width="' + px(Math.max(1, bw - 2)) + '" height="' + px(Math.abs(y0 - y1)) + '"/>';
          barBoxes.push({ l: bx + 1, r: bx + Math.max(2, bw - 1), t: Math.min(y0, y1), b: Math.max(y0, y1) });
          if (def.valueLabels && i === 0) {
            // within its category's band, over its own bar where it can: never reaching a neighbour's
            var vl = vTexts[j], vw = upright ? LABEL_PX + 3 : textW(vl, LABEL_PX);
            if (vl) valueLabels.push({ x: Math.max(padL + band * j + vw / 2 + 2, Math.min(padL + band * (j + 1) - vw / 2 - 2, bx + bw / 2)), y: Math.min(y0, y1) - 4, text: vl, bar: barBoxes.length - 1, w: vw });
          }
        }
      }
    }
    for (i = 0; i < cols.length; i++) legend.push({ cls: cols[i].cls, label: cols[i].label });
    // Lines, the goal, the forecast and the trend go over the columns; the labels go last, over
    // everything and clear of the lines (lines keeps their points for that).
    var lines = [], drawn = '';
    for (i = 0; i < model.series.length; i++) {
      s = model.series[i];
      if (s.kind !== 'line') continue;
      // one pass: the path, and the points only where they have room
      var a = s.right ? rax : ax, d = '', dots = '', pen = false, xs, ys, k = (a.max - a.min) || 1, pts = [], xv, yv;
      for (j = 0; j < n; j++) {
        if (s.values[j] === null) { pen = false; pts.push(null); continue; }
        xv = padL + band * (j + 0.5);
        yv = top + plotH - (s.values[j] - a.min) / k * plotH;
        pts.push([xv, yv]);
        xs = px(xv);
        ys = px(yv);
        d += (pen ? 'L' : 'M') + xs + ' ' + ys;
        pen = true;
        if (band >= 6) dots += '<circle class="wq-pt ' + s.cls + '"' + di(model, j) + ' cx="' + xs + '" cy="' + ys + '" r="3"/>';
      }
      lines.push(pts);
      drawn += '<path class="wq-line ' + s.cls + (s.dash ? ' wq-dash' : '') + (s.right ? ' wq-right' : '') + '"' +
        (s.dash ? ' stroke-dasharray="6 4"' : '') + ' d="' + d + '"/>' + dots;
      legend.push({ cls: s.cls, label: s.label + (s.right ? ' (o\u015b prawa)' : ''), dash: s.dash });
    }
    // goal, forecast, trend: all on the first left series' axis
    if (goal) {
      var gp = [];
      for (j = 0; j < n; j++) gp.push(goal[j] === null ? null : [padL + band * (typeof def.goal === 'number' ? (j === 0 ? 0 : j + 1) : j + 0.5), y(goal[j])]);
      if (typeof def.goal === 'number') gp = [[padL, y(def.goal)], [padL + plotW, y(def.goal)]];
      lines.push(gp);
      drawn += '<path class="wq-goal" d="' + pathOf(gp) + '"/>';
      legend.push({ cls: 'wq-c-bad', label: def.goalCaption || 'cel', dash: true });
    }
    if (fc) {
      var fp = [];
      for (j = 0; j < n; j++) fp.push(fc[j] === null ? null : [padL + band * (j + 0.5), y(fc[j])]);
      lines.push(fp);
      drawn += '<path class="wq-fc" stroke-dasharray="5 4" d="' + pathOf(fp) + '"/>';
      if (band >= 6) for (j = 0; j < n; j++) if (fp[j]) drawn += '<circle class="wq-fc-pt" cx="' + px(fp[j][0]) + '" cy="' + px(fp[j][1]) + '" r="2.5"/>';
      legend.push({ cls: 'wq-c-neutral', label: def.forecastCaption || 'prognoza', dash: true });
    }
    if (def.trend && left.length) {
      var ls = WQ.leastSquares(left[0].values);
      if (ls && ls.n >= 3) {
        var t0 = [padL + band * 0.5, y(ls.a)], t1 = [padL + band * (n - 0.5), y(ls.a + ls.b * (n - 1))];
        lines.push([t0, t1]);
        drawn += '<line class="wq-trend" stroke-dasharray="2 3" x1="' + px(t0[0]) + '" y1="' + px(t0[1]) + '" x2="' + px(t1[0]) + '" y2="' + px(t1[1]) + '"/>';
        legend.push({ cls: 'wq-c-text2', label: 'trend', dash: true });
      }
    }
    out += drawn;
    // value labels, then change labels clear of them and of each other
    var boxes = [], vy;
    for (i = 0; i < valueLabels.length; i++) {
      var lb = valueLabels[i], others = barBoxes.slice(0, lb.bar).concat(barBoxes.slice(lb.bar + 1));
      if (upright) {
        // turned a quarter left about its foot: the line of its letters runs up from there
        if ((vy = placeLabel(boxes, lb.x, lb.y, lb.w, lines, others, textW(lb.text, LABEL_PX))) !== false)
          out += '<text class="wq-vl" x="' + px(lb.x + 4) + '" y="' + px(vy) + '" transform="rotate(-90 ' + px(lb.x + 4) + ' ' + px(vy) + ')">' + WQ.esc(lb.text) + '</text>';
      } else if ((vy = placeLabel(boxes, lb.x, lb.y, lb.w, lines, others)) !== false)
        out += '<text class="wq-vl" x="' + px(lb.x) + '" y="' + px(vy) + '" text-anchor="middle">' + WQ.esc(lb.text) + '</text>';
    }
    for (j = 1; !stacked && cols.length && def.changeLabels && j < n; j++) {
      var p0 = cols[0].values[j - 1], p1 = cols[0].values[j];
      if (p0 !== null && p1 !== null && p0 !== 0) {
        var ch = (p1 - p0) / Math.abs(p0) * 100, mark = Math.abs(ch) < 0.05 ? '\u25ba' : (ch > 0 ? '\u25b2' : '\u25bc');
        var cx = padL + band * j, cy = Math.min(y(p0), y(p1)) - 8, ct = mark + ' ' + WQ.num(Math.abs(ch), 1) + '%', cw = textW(ct, LABEL_PX);
        if (cw > band * 2 - 4) continue;
        if (def.changeLabels === 'arc') cy -= 10;
        if ((cy = placeLabel(boxes, cx, cy, cw, lines)) === false) continue;
        if (def.changeLabels === 'arc')
          out += '<path class="wq-chg-arc" d="M' + px(cx - band / 2) + ' ' + px(y(p0) - 2) + 'Q' + px(cx) + ' ' + px(cy + 6) + ' ' + px(cx + band / 2) + ' ' + px(y(p1) - 2) + '"/>';
        out += '<text class="wq-chg ' + (ch > 0 ? 'wq-up' : ch < 0 ? 'wq-down' : '') + '" x="' + px(cx) + '" y="' + px(cy) +
          '" text-anchor="middle">' + WQ.esc(ct) + '</text>';
      }
    }
    // the value axis' labels end 6 px left of the plot; a right axis' begin 6 px right of it
    out += catLabels(def, model, padL, band, top + plotH + 16, padL - 2, rax ? padL + plotW + 2 : W - 2);
    out += hitArea(padL, band, n, top, plotH);
    return { svg: out, legend: legend };
  }

  // Horizontal bars and funnel bars: categories down, values across.
  function horizontal(def, model, W, H, funnel) {
    var s = model.series[0] || { values: [], cls: 'wq-c-s1' }, n = model.cats.length, i, v, hi = 0, out = '', lo = 0;
    for (i = 0; i < n; i++) if (s.values[i] !== null) { hi = Math.max(hi, s.values[i]); lo = Math.min(lo, s.values[i]); }
    // the labels' own widths: categories on the left (cut further where they would not fit), values right
    var chars = def.labelChars > 0 ? def.labelChars : Math.max(3, Math.floor(Math.min(140, Math.round(W * 0.3)) / 7)), labelW = 0, padR = 20, texts = [];
    for (i = 0; i < n; i++) labelW = Math.max(labelW, textW(WQ.cutLabel(model.cats[i].label, chars), LABEL_PX) + 12);
    labelW = Math.round(Math.min(labelW, W * 0.45));
    for (i = 0; i < n; i++) {
      v = s.values[i];
      texts.push(v === null ? '' : funnel && i > 0 && s.values[0] ? fmtVal(v, s.format, def) + ' \u00b7 ' + WQ.num(v / s.values[0] * 100, 1) + '%' : fmtVal(v, s.format, def));
      padR = Math.max(padR, textW(texts[i], LABEL_PX) + 10);
    }
    padR = Math.round(Math.min(padR, W * 0.35));
    // a row per category, never lower than a label: a chart of many categories grows to hold them
    var top = 6;
    H = Math.max(H, top * 2 + n * ROW_MIN);
    var rowH = (H - top * 2) / Math.max(1, n), plotW = Math.max(20, W - labelW - padR), ax = WQ.niceAxis(lo, hi);
    var multi = funnel ? [s] : model.series.filter(function (x) { return x.kind !== 'line'; });
    function x(val) { return labelW + (funnel ? val / (hi || 1) * plotW : (val - ax.min) / (ax.max - ax.min) * plotW); }
    for (i = 0; i < n; i++) {
      var yTop = top + rowH * i, bh = rowH * 0.7 / multi.length, k;
      // hovered or tapped, the label shows the category's tip with its whole name
      out += '<text class="wq-cat" data-i="' + i + '" x="' + (labelW - 6) + '" y="' + px(yTop + rowH / 2 + 4) + '" text-anchor="end">' + WQ.esc(fitLabel(model.cats[i].label, chars, labelW - 8)) +
        '<title>' + WQ.esc(model.cats[i].label) + '</title></text>';
      var rowEnd = x(0);
      for (k = 0; k < multi.length; k++) {
        v = multi[k].values[i];
        if (v === null) continue;
        rowEnd = Math.max(rowEnd, x(v));
        var w = Math.abs(x(v) - x(funnel ? 0 : Math.max(0, ax.min))), bx = funnel ? labelW + (plotW - w) / 2 : Math.min(x(0), x(v));
        var c = funnel ? { cls: 'wq-c-s' + (i % 6 + 1), fill: '' } : (multi.length === 1 ? sliceColour(def, model.cats[i], 0, v) : { cls: multi[k].cls, fill: '' });
        if (!funnel && multi.length === 1 && !(def.colorRules || def.colorFrom || def.colorScale)) c = { cls: multi[k].cls, fill: '' };
        out += '<rect class="wq-bar ' + c.cls + '"' + di(model, i) + paint(c) + ' x="' + px(bx) + '" y="' + px(yTop + rowH * 0.15 + bh * k) + '" width="' + px(Math.max(1, w)) +
          '" height="' + px(bh) + '"/>';
      }
      v = s.values[i];
      if (v !== null) {
        // the value right of its bar, shortened where the picture ends before it (a funnel stage's
        // share alone, an amount in tys. or mln)
        var tx = funnel ? labelW + plotW / 2 + Math.abs(x(v) - x(0)) / 2 + 4 : rowEnd + 4, room = W - tx - 2, text = texts[i];
        if (textW(text, LABEL_PX) > room) {
          if (funnel && i > 0 && s.values[0]) {
            var share = WQ.num(v / s.values[0] * 100, 1) + '%', short = valueText(v, s.format || 'number', def, room);
            text = short && textW(short + ' \u00b7 ' + share, LABEL_PX) <= room ? short + ' \u00b7 ' + share : textW(share, LABEL_PX) <= room ? share : '';
          } else text = valueText(v, s.format || 'number', def, room);
        }
        if (text) out += '<text class="wq-vl" x="' + px(tx) + '" y="' + px(yTop + rowH / 2 + 4) + '">' + WQ.esc(text) + '</text>';
      }
    }
    var legend = [];
    if (!funnel) for (i = 0; i < multi.length; i++) legend.push({ cls: multi[i].cls, label: multi[i].label });
    return { svg: out, legend: legend, H: H };
  }

  // A funnel stage's label and value within `room` px: the label is shortened (with "\u2026") first.
  function stageText(label, value, room) {
    var t = WQ.str(label);
    if (textW(t + value, LABEL_PX) <= room) return t + value;
    while (t.length > 1 && textW(t + '\u2026' + value, LABEL_PX) > room) t = t.substring(0, t.length - 1);
    return t + '\u2026' + value;
  }

  // Pie, donut and funnel: one series, categories are the slices or stages.
  function slices(def, model, W, H) {
    var s = model.series[0] || { values: [] }, n = model.cats.length, i, tot = 0, out = '', legend = [], v;
    for (i = 0; i < n; i++) if (s.values[i] > 0) tot += s.values[i];
    if (def.kind === 'funnel') {
      H = Math.max(H, 8 + n * ROW_MIN);
      var maxV = 0, stageH = (H - 8) / Math.max(1, n);
      for (i = 0; i < n; i++) maxV = Math.max(maxV, s.values[i] || 0);
      for (i = 0; i < n; i++) {
        v = Math.max(0, s.values[i] || 0);
        var next = i + 1 < n ? Math.max(0, s.values[i + 1] || 0) : v, w1 = maxV ? v / maxV * (W - 20) : 0, w2 = maxV ? next / maxV * (W - 20) : 0;
        var c = sliceColour(def, model.cats[i], i, v), y0 = 4 + stageH * i, y1 = y0 + stageH - 2, cx = W / 2;
        out += '<polygon class="wq-slice ' + c.cls + '"' + di(model, i) + paint(c) + ' points="' + px(cx - w1 / 2) + ',' + px(y0) + ' ' + px(cx + w1 / 2) + ',' + px(y0) + ' ' +
          px(cx + Math.max(w2, 8) / 2) + ',' + px(y1) + ' ' + px(cx - Math.max(w2, 8) / 2) + ',' + px(y1) + '"/>' +
          '<text class="wq-slice-t" data-i="' + i + '" x="' + px(cx) + '" y="' + px((y0 + y1) / 2 + 4) + '" text-anchor="middle">' +
          WQ.esc(stageText(model.cats[i].label, ': ' + fmtVal(s.values[i], s.format, def), W - 8)) + '<title>' + WQ.esc(model.cats[i].label) + '</title></text>';
        legend.push({ cls: c.cls, fill: c.fill, label: model.cats[i].label });
      }
      return { svg: out, legend: legend, H: H };
    }
    var r = Math.max(10, Math.min(W, H) / 2 - 6), cx0 = W / 2, cy0 = H / 2, inner = def.kind === 'donut' ? r * 0.6 : 0, a0 = -Math.PI / 2;
    function pt(a, rr) { return px(cx0 + Math.cos(a) * rr) + ' ' + px(cy0 + Math.sin(a) * rr); }
    for (i = 0; i < n; i++) {
      v = s.values[i];
      var cl = sliceColour(def, model.cats[i], i, v);
      legend.push({ cls: cl.cls, fill: cl.fill, label: model.cats[i].label });
      if (!(v > 0) || !tot) continue;
      var a1 = a0 + v / tot * Math.PI * 2, large = a1 - a0 > Math.PI ? 1 : 0, d;
      if (v === tot) {
        // The whole: an arc whose ends meet draws nothing, so the ring is two halves.
        var half = a0 + Math.PI;
        d = 'M' + pt(a0, r) + 'A' + px(r) + ' ' + px(r) + ' 0 1 1 ' + pt(half, r) + 'A' + px(r) + ' ' + px(r) + ' 0 1 1 ' + pt(a0, r) + 'Z';
        if (inner) d += 'M' + pt(a0, inner) + 'A' + px(inner) + ' ' + px(inner) + ' 0 1 0 ' + pt(half, inner) + 'A' + px(inner) + ' ' + px(inner) + ' 0 1 0 ' + pt(a0, inner) + 'Z';
      } else {
        d = 'M' + pt(a0, r) + 'A' + px(r) + ' ' + px(r) + ' 0 ' + large + ' 1 ' + pt(a1, r);
        d += inner ? 'L' + pt(a1, inner) + 'A' + px(inner) + ' ' + px(inner) + ' 0 ' + large + ' 0 ' + pt(a0, inner) + 'Z' : 'L' + px(cx0) + ' ' + px(cy0) + 'Z';
      }
      out += '<path class="wq-slice ' + cl.cls + '"' + di(model, i) + paint(cl) + ' d="' + d + '"/>';
      a0 = a1;
    }
    if (inner && def.centerText !== undefined) {
      out += '<text class="wq-center" x="' + px(cx0) + '" y="' + px(cy0 + 5) + '" text-anchor="middle">' +
        WQ.liveRow(def.centerText, model.cats.length ? model.cats[0].row : {}, 'tspan') + '</text>';
    } else if (inner) {
      out += '<text class="wq-center" x="' + px(cx0) + '" y="' + px(cy0 + 5) + '" text-anchor="middle">' + WQ.esc(fmtVal(tot, s.format, def)) + '</text>';
    }
    return { svg: out, legend: legend };
  }

  // Radar: one spoke per category, one polygon per series.
  function radar(def, model, W, H) {
    var n = model.cats.length, i, j, hi = 0, out = '', legend = [], cx = W / 2, cy = H / 2, r = Math.max(10, Math.min(W, H) / 2 - 28);
    for (i = 0; i < model.series.length; i++) for (j = 0; j < n; j++) if (model.series[i].values[j] > hi) hi = model.series[i].values[j];
    var ax = WQ.niceAxis(0, hi), chars = def.labelChars > 0 ? def.labelChars : (def.catFormat ? 8 : 3);
    function at(j, val) { var a = -Math.PI / 2 + j / Math.max(1, n) * Math.PI * 2, rr = val / ax.max * r; return [cx + Math.cos(a) * rr, cy + Math.sin(a) * rr]; }
    for (i = 1; i < ax.ticks.length; i++) {
      var ring = [];
      for (j = 0; j < n; j++) ring.push(at(j, ax.ticks[i]).map(px).join(','));
      out += '<polygon class="wq-gl" points="' + ring.join(' ') + '"/>';
    }
    // spoke labels, thinned by their measured widths around the ring and kept inside the picture
    var texts = [], boxes = [], show;
    for (j = 0; j < n; j++) {
      var l = at(j, ax.max * 1.12), w = textW(texts[j] = WQ.cutLabel(model.cats[j].label, chars), LABEL_PX);
      boxes.push(textBox(Math.max(w / 2 + 2, Math.min(W - w / 2 - 2, l[0])), l[1] + 4, w));
    }
    show = WQ.thinLabels(boxes, LABEL_GAP / 2, true);
    for (j = 0; j < n; j++) {
      var e = at(j, ax.max);
      out += '<line class="wq-gl" x1="' + px(cx) + '" y1="' + px(cy) + '" x2="' + px(e[0]) + '" y2="' + px(e[1]) + '"/>';
      if (show[j]) out += '<text class="wq-cat" x="' + px((boxes[j].l + boxes[j].r) / 2) + '" y="' + px(boxes[j].b - 3) + '" text-anchor="middle">' + WQ.esc(texts[j]) +
        '<title>' + WQ.esc(model.cats[j].label) + '</title></text>';
    }
    for (i = 0; i < model.series.length; i++) {
      var s = model.series[i], pts = [], dots = '';
      for (j = 0; j < n; j++) {
        var p = at(j, Math.max(0, s.values[j] || 0));
        pts.push(px(p[0]) + ',' + px(p[1]));
        dots += '<circle class="wq-pt ' + s.cls + '"' + di(model, j) + ' cx="' + px(p[0]) + '" cy="' + px(p[1]) + '" r="3"/>';
      }
      out += '<polygon class="wq-radar ' + s.cls + '" points="' + pts.join(' ') + '"/>' + dots;
      legend.push({ cls: s.cls, label: s.label });
    }
    return { svg: out, legend: legend };
  }

  var KIND_NAMES = { columns: 'kolumnowy', line: 'liniowy', bars: 's\u0142upkowy', stacked: 'skumulowany', stacked100: 'skumulowany 100%',
    pie: 'ko\u0142owy', donut: 'pier\u015bcieniowy', funnel: 'lejkowy', funnelbar: 'lejek s\u0142upkowy', radar: 'radarowy' };
  // Polish count forms: 1 kategoria, 2-4 (not 12-14) kategorie, else kategorii.
  function countOf(n, one, few, many) {
    return n + ' ' + (n === 1 ? one : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? few : many);
  }
  // What a chart shows, in a sentence for screen readers: its kind, its categories and each series' range.
  WQ.chartSummary = function (def, model) {
    var n = model.cats.length, h = 'Wykres ' + (KIND_NAMES[def.kind || 'columns'] || ''), i, j, lo, hi, v, s;
    h += ', ' + countOf(n, 'kategoria', 'kategorie', 'kategorii') + (n ? ': ' + model.cats[0].label + (n > 1 ? ' \u2013 ' + model.cats[n - 1].label : '') : '') + '.';
    for (i = 0; i < model.series.length; i++) {
      s = model.series[i];
      lo = hi = null;
      for (j = 0; j < s.values.length; j++) if ((v = s.values[j]) !== null) { lo = lo === null ? v : Math.min(lo, v); hi = hi === null ? v : Math.max(hi, v); }
      if (lo !== null) h += ' ' + s.label + ': ' + (lo === hi ? fmtVal(lo, s.format, def) : 'od ' + fmtVal(lo, s.format, def) + ' do ' + fmtVal(hi, s.format, def)) + '.';
    }
    return h;
  };

  // The chart of a tile as HTML: the SVG and its legend; to a screen reader a picture named by the
  // tile's title and described by what it shows.
  WQ.chartSvg = function (def, rows, width) {
    var kind = def.kind || 'columns', model = WQ.chartModel(def, rows);
    var H = def.height > 0 ? def.height : (kind === 'radar' ? 260 : 220), W = Math.max(120, Math.round(width || 320)), r;
    if (kind === 'pie' || kind === 'donut' || kind === 'funnel') r = slices(def, model, W, H);
    else if (kind === 'bars') r = horizontal(def, model, W, H, false);
    else if (kind === 'funnelbar') r = horizontal(def, model, W, H, true);
    else if (kind === 'radar') r = radar(def, model, W, H);
    else r = cartesian(def, model, W, H);
    if (r.H) H = r.H;
    return '<div class="wq-chart wq-ck-' + attr(kind) + '"><svg class="wq-svg" xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H +
      '" viewBox="0 0 ' + W + ' ' + H + '" role="img" aria-label="' + attr(def.title || 'Wykres') + '" aria-description="' + attr(WQ.chartSummary(def, model)) + '">' +
      r.svg + '</svg>' + (r.legend.length ? legendHtml(r.legend) : '') + '</div>';
  };
})(WQ);

(function (WQ) {
  'use strict';

  // Hover over a category: its label, the values of every series, of the goal and the forecast
  // (each under its title, as the legend names them) and the row's other fields.
  function tipHtml(def, model, i) {
    var cat = model.cats[i], h = '<b>' + WQ.esc(cat.label) + '</b>', k, shown = {}, s, fmt = model.series.length ? model.series[0].format : null;
    function line(cls, label, v, format) {
      h += '<div><i class="wq-tipsw ' + cls + '"></i>' + WQ.esc(label) + ': <b>' + WQ.esc(WQ.fmtOf(v, def, format)) + '</b></div>';
    }
    shown[String(def.category).toUpperCase()] = 1;
    for (k = 0; k < model.series.length; k++) {
      s = model.series[k];
      shown[String(s.name).toUpperCase()] = 1;
      line(s.cls, s.label, s.values[i], s.format);
    }
    if (typeof def.goal === 'string' && def.goal !== '') {
      shown[def.goal.toUpperCase()] = 1;
      if (WQ.cell(cat.row, def.goal) !== undefined) line('wq-c-bad', def.goalCaption || 'cel', WQ.cell(cat.row, def.goal), fmt);
    }
    if (def.forecast) {
      shown[String(def.forecast).toUpperCase()] = 1;
      if (WQ.cell(cat.row, def.forecast) !== undefined) line('wq-c-neutral', def.forecastCaption || 'prognoza', WQ.cell(cat.row, def.forecast), fmt);
    }
    if (!def.seriesFrom) for (k in cat.row) if (cat.row.hasOwnProperty(k) && !shown[k.toUpperCase()] && k !== '__i')
      h += '<div class="wq-dim">' + WQ.esc(k) + ': ' + WQ.esc(WQ.fmt(cat.row[k])) + '</div>';
    return h;
  }

  WQ.registerTile('chart', {
    minWidth: 340,
    draw: function (def, t, width, st, node) {
      var rows = WQ.tileRows(t);
      if (!rows.length) return WQ.noRowsHtml();
      // the picture is as wide as the body inside its padding: a wider one would be scaled down,
      // its text smaller than measured and a tall one set off by gaps above and below
      return WQ.chartSvg(def, rows, WQ.innerWidth(node, width)) + WQ.ruleLegend(def);
    },
    bind: function (el, def, t, st, node) {
      var svg = el.querySelector('svg'), model = null, rows = WQ.tileRows(t);
      if (!svg) return;
      WQ.on(svg, 'mousemove', function (e) {
        var t = e.target, hit = t && t.getAttribute ? t.getAttribute('data-i') : null;
        if (!model) model = WQ.chartModel(def, rows);
        if (t && t.getAttribute && t.getAttribute('data-band') !== null) {
          // the overlay: the category from the pointer's x, kept on it for a click
          var box = svg.getBoundingClientRect(), scale = (+svg.getAttribute('width') || box.width) / (box.width || 1);
          var k = Math.floor(((e.clientX - box.left) * scale - +t.getAttribute('data-x0')) / +t.getAttribute('data-band'));
          hit = Math.max(0, Math.min(+t.getAttribute('data-n') - 1, k));
          if (model.cats[hit]) t.setAttribute('data-wq-row', model.cats[hit].ri);
        }
        if (hit === null || !model.cats[+hit]) { WQ.tipHide(); return; }
        WQ.tipShow(tipHtml(def, model, +hit), e);
      });
      WQ.on(svg, 'mouseleave', function () { WQ.tipHide(); });
      // A chart whose categories run an action takes the focus: the arrows walk its categories,
      // showing what hovering shows, and Enter or Space runs the action for the one shown.
      if (!def.action || def.noClick) return;
      var at = -1;
      svg.setAttribute('tabindex', '0');
      WQ.on(svg, 'keydown', function (e) {
        var k = e.key, n;
        if (!model) model = WQ.chartModel(def, rows);
        n = model.cats.length;
        if ((k === 'Enter' || k === ' ' || k === 'Spacebar') && at >= 0) {
          if (e.preventDefault) e.preventDefault();
          if (e.stopPropagation) e.stopPropagation();
          WQ.doAct(def.action, { node: node, row: model.cats[at].row });
          return;
        }
        if (k === 'ArrowRight' || k === 'ArrowDown') at = Math.min(n - 1, at + 1);
        else if (k === 'ArrowLeft' || k === 'ArrowUp') at = Math.max(0, at < 0 ? 0 : at - 1);
        else if (k === 'Home') at = 0;
        else if (k === 'End') at = n - 1;
        else return;
        if (e.preventDefault) e.preventDefault();
        var marks = svg.querySelectorAll('[data-i]'), i, mark = null;
        for (i = 0; i < marks.length; i++) {
          // the class of an SVG element is an attribute only
          var on = +marks[i].getAttribute('data-i') === at, cls = (marks[i].getAttribute('class') || '').replace(/\s*\bwq-cur\b/g, '');
          marks[i].setAttribute('class', on ? cls + ' wq-cur' : cls);
          if (on && !mark) mark = marks[i];
        }
        var r = (mark || svg).getBoundingClientRect();
        WQ.tipShow(tipHtml(def, model, at), { clientX: r.left + r.width / 2, clientY: r.top });
      });
      WQ.on(svg, 'blur', function () { WQ.tipHide(); });
    }
  });
})(WQ);
