// The pixels of a PNG as Chromium's screenshots write them (8 bits per channel, RGB or RGBA, not
// interlaced), and the outline of what such a picture shows.
'use strict';
const zlib = require('node:zlib');

// { w, h, rgb: Uint8Array of w * h * 3 }.
function decodePng(buf) {
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
    let pos = 8, w = 0, h = 0, channels = 0;
    const idat = [];
    while (pos < buf.length) {
        const len = buf.readUInt32BE(pos), type = buf.toString('latin1', pos + 4, pos + 8), data = buf.subarray(pos + 8, pos + 8 + len);
        if (type === 'IHDR') {
            w = data.readUInt32BE(0); h = data.readUInt32BE(4);
            const depth = data[8], colour = data[9], interlace = data[12];
            if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) throw new Error('PNG kind not read here: ' + depth + '/' + colour + '/' + interlace);
            channels = colour === 6 ? 4 : 3;
        } else if (type === 'IDAT') idat.push(data);
        else if (type === 'IEND') break;
        pos += 12 + len;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat)), stride = w * channels, out = new Uint8Array(w * h * channels);
    for (let y = 0; y < h; y++) {
        const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; x++) {
            const a = x >= channels ? out[y * stride + x - channels] : 0, b = y ? out[(y - 1) * stride + x] : 0;
            const c = x >= channels && y ? out[(y - 1) * stride + x - channels] : 0;
            let v = line[x];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c); v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
            out[y * stride + x] = v & 255;
        }
    }
    const rgb = new Uint8Array(w * h * 3);
    for (let i = 0; i < w * h; i++) for (let k = 0; k < 3; k++) rgb[i * 3 + k] = out[i * channels + k];
    return { w, h, rgb };
}

// Where the picture's brightness steps (a drawn line, an edge of a shape): true where a pixel differs
// from its right or lower neighbour by more than `step` in luminance. Colours of equal shapes give
// the same outline.
function outline(pic, step = 48) {
    const lum = new Float32Array(pic.w * pic.h), out = new Uint8Array(pic.w * pic.h);
    for (let i = 0; i < lum.length; i++) lum[i] = 0.2126 * pic.rgb[i * 3] + 0.7152 * pic.rgb[i * 3 + 1] + 0.0722 * pic.rgb[i * 3 + 2];
    for (let y = 0; y < pic.h; y++) for (let x = 0; x < pic.w; x++) {
        const i = y * pic.w + x;
        if ((x + 1 < pic.w && Math.abs(lum[i] - lum[i + 1]) > step) || (y + 1 < pic.h && Math.abs(lum[i] - lum[i + pic.w]) > step)) out[i] = 1;
    }
    return { w: pic.w, h: pic.h, on: out };
}

// The outline pixels of a that have none of b within `near` pixels, and those of b none of a: how
// much the two pictures differ in shape.
function shapeDifference(a, b, near = 1) {
    const one = (p, q) => {
        let n = 0;
        for (let y = 0; y < p.h; y++) for (let x = 0; x < p.w; x++) {
            if (!p.on[y * p.w + x]) continue;
            let found = false;
            for (let dy = -near; dy <= near && !found; dy++) for (let dx = -near; dx <= near && !found; dx++) {
                const yy = y + dy, xx = x + dx;
                found = yy >= 0 && yy < q.h && xx >= 0 && xx < q.w && q.on[yy * q.w + xx] === 1;
            }
            if (!found) n++;
        }
        return n;
    };
    return one(a, b) + one(b, a);
}

module.exports = { decodePng, outline, shapeDifference };
