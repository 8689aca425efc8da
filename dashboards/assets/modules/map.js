/* map.js: dashboard module; registers with the page runtime when one is present. */
(function (WQ) {
    if (!WQ) return;
})(window.WQ);
