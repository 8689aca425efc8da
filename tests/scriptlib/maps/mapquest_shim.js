// A stand-in for MapQuest.js 1.3.2 in the browser tests of the first map page, which the kit's
// servers alone hand out. The test serves Leaflet 1.9.4 with this file after it as the page's
// "mapquest.js": what the page calls of the kit is implemented on Leaflet and recorded, call by
// call, in window.mqCalls; window.mqMap is the map the page made.
(function () {
  'use strict';
  var calls = window.mqCalls = [];
  function record(name, args) {
    calls.push(name + JSON.stringify(Array.prototype.slice.call(args)));
  }
  var key = null;
  var mq = {};
  Object.defineProperty(mq, 'key', {
    get: function () { return key; },
    set: function (value) { key = value; calls.push('key=' + value); }
  });
  mq.tileLayer = function (name) {
    record('tileLayer', arguments);
    return L.tileLayer('/tiles/' + name + '/{z}/{x}/{y}.png');
  };
  mq.map = function (id, options) {
    record('map', [id, {center: options.center, zoom: options.zoom, layers: !!options.layers}]);
    // The kit refuses to make a map before its key is set.
    if (!key) throw new Error('L.mapquest.key is not set');
    window.mqMap = L.map(id, options);
    return window.mqMap;
  };
  function icon(kind) {
    return function (options) {
      record('icons.' + kind, arguments);
      var o = options || {};
      return L.divIcon({
        className: 'mq-icon mq-' + kind,
        html: '<span class="mq-symbol">' + (o.symbol == null ? '' : o.symbol) + '</span>',
        iconSize: [28, 35]
      });
    };
  }
  mq.icons = {marker: icon('marker'), flag: icon('flag'), circle: icon('circle'), via: icon('via')};
  mq.locatorControl = function (options) {
    record('locatorControl', arguments);
    var Locator = L.Control.extend({
      onAdd: function () { return L.DomUtil.create('div', 'mq-locator leaflet-bar'); }
    });
    return new Locator(options);
  };
  // Directions: the kit asks its route service; here the route is the locations given, answered
  // asynchronously as the service would be.
  mq.directions = function () {
    return {
      route: function (request, callback) {
        record('directions.route', [request]);
        var locations = request.locations.map(function (p) { return {latLng: L.latLng(p[0], p[1])}; });
        setTimeout(function () { callback(null, {route: {locations: locations}}); }, 0);
      }
    };
  };
  mq.DirectionsLayer = L.FeatureGroup.extend({
    initialize: function (options) {
      record('DirectionsLayer', [{fitBounds: options.fitBounds, draggable: options.draggable,
                                  routeRibbon: options.routeRibbon}]);
      L.FeatureGroup.prototype.initialize.call(this, []);
      var locations = options.directionsResponse.route.locations;
      var ribbon = options.routeRibbon || {};
      this.addLayer(L.polyline(locations.map(function (l) { return l.latLng; }),
                               {color: ribbon.color || '#2AA6CE', className: 'mq-route'}));
      var last = locations.length - 1;
      this.addLayer(this.createStartMarker(locations[0], 0));
      for (var i = 1; i < last; i++) this.addLayer(this.createWaypointMarker(locations[i], i));
      if (last > 0) this.addLayer(this.createEndMarker(locations[last], last));
    },
    createStartMarker: function (location) { return L.marker(location.latLng); },
    createWaypointMarker: function (location) { return L.marker(location.latLng); },
    createEndMarker: function (location) { return L.marker(location.latLng); }
  });
  L.mapquest = mq;
})();
