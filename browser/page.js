// The page's side of the browser layer (linked with --js-library): the browser's own input and
// output and nothing else. The window on the page (its caption, canvas and room on the screen),
// input as raw records (keys, the mouse, touch controls, the game controllers' state), the
// clock and whether the page is shown, animation frames, and the console. The rules are the
// C++ side's (platform/): the key table, the frame schedule, the paused clock, the controller
// mapping and the picture's fit. page_gl.js stands in for OpenGL, page_dialog.js for message
// boxes, page_files.js for the data folder. Event handlers only queue what happened (or wake a
// waiting message box to lay the window out again), and they are added and removed together.

var LibraryKelvoPage = {
  // The clock must know of hidden time from the first moment, game or not.
  $KelvoPage__postset: 'KelvoPage.watchVisibility();',
  $KelvoPage__deps: ['$KelvoGl'],
  $KelvoPage: {
    input: [],                // raw input records [kind, a, b, c], oldest first (browser/internal.h)
    KEY_DOWN: 1, KEY_UP: 2, BUTTON_DOWN: 3, BUTTON_UP: 4, FORGET: 5, CLOSE: 6,
    // Input sources (platform/key_table.h).
    KEYBOARD: 1, TOUCH: 2, MOUSE: 8, EVERY: 15,
    handlers: [],             // [target, type, listener, options], to remove them all together
    // Keys whose default action the browser must not take (Space and the arrows scroll).
    takenKeys: [32, 37, 38, 39, 40],
    client: [800, 600],       // the window's client area, in the game's units
    layoutDue: true,          // the room on the page changed since the game last asked
    ratio: 1,                 // the device pixel ratio of that room
    touchControls: false,
    firstFrameShown: false,   // Module.onFirstFrame has been called
    hiddenSinceAsked: false,  // the page was hidden since the game last read the clock
    waking: null,             // wakes the game from a message box's wait, while it waits

    element: function(id) { return document.getElementById(id); },

    // A C string in the system's narrow code page, read byte by byte.
    text: function(pointer) {
      var text = '';
      for (var at = pointer; HEAPU8[at] !== 0; ++at) text += String.fromCharCode(HEAPU8[at]);
      return text;
    },

    queue: function(kind, a, b, c) {
      KelvoPage.input.push([kind, a | 0, b | 0, c | 0]);
    },

    listen: function(target, type, listener, options) {
      target.addEventListener(type, listener, options);
      KelvoPage.handlers.push([target, type, listener, options]);
    },

    // The room on the page changed: laid out again between frames, or now if a message box
    // holds the game.
    relayout: function() {
      KelvoPage.layoutDue = true;
      if (KelvoPage.waking) KelvoPage.waking();
    },

    // ---- Events ----
    attach: function() {
      if (KelvoPage.handlers.length !== 0) return;
      var canvas = KelvoPage.element('kelvo-canvas');
      var listen = KelvoPage.listen, queue = KelvoPage.queue;
      var key = function(event) {
        var code = event.keyCode & 0xFF;
        if (KelvoPage.takenKeys.indexOf(code) >= 0) event.preventDefault();
        return code;
      };
      listen(canvas, 'keydown', function(event) {
        KelvoPage.showTouchControls(false);  // a player with a keyboard
        queue(KelvoPage.KEY_DOWN, key(event), KelvoPage.KEYBOARD,
              (event.altKey ? 1 : 0) | (event.repeat ? 2 : 0));
      });
      listen(canvas, 'keyup', function(event) {
        queue(KelvoPage.KEY_UP, key(event), KelvoPage.KEYBOARD, event.altKey ? 1 : 0);
      });
      // Mouse, pen and touch alike: the primary button is the left mouse button, at its place in
      // the canvas's device pixels (the C++ side makes it client units).
      var button = function(kind, event) {
        var box = canvas.getBoundingClientRect();
        var scale = box.width > 0 ? canvas.width / box.width : 1;
        queue(kind, Math.floor((event.clientX - box.left) * scale),
              Math.floor((event.clientY - box.top) * scale));
      };
      listen(canvas, 'pointerdown', function(event) {
        if (event.button !== 0) return;
        if (event.pointerType === 'touch') KelvoPage.showTouchControls(true);
        canvas.focus();
        if (canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
        button(KelvoPage.BUTTON_DOWN, event);
        event.preventDefault();
      });
      var buttonUp = function(event) {
        if (event.button !== 0 && event.type === 'pointerup') return;
        button(KelvoPage.BUTTON_UP, event);
      };
      listen(canvas, 'pointerup', buttonUp);
      listen(canvas, 'pointercancel', buttonUp);
      // Keys released while the canvas had no focus never arrive; the touch controls and a
      // controller hold theirs until the page itself loses the focus.
      listen(canvas, 'blur', function() {
        queue(KelvoPage.FORGET, KelvoPage.KEYBOARD | KelvoPage.MOUSE);
      });
      var forgetAll = function() { queue(KelvoPage.FORGET, KelvoPage.EVERY); };
      listen(window, 'blur', forgetAll);
      listen(document, 'visibilitychange', forgetAll);
      listen(KelvoPage.element('kelvo-close'), 'click', function() { queue(KelvoPage.CLOSE); });
      KelvoPage.attachTouchControls();
      KelvoPage.attachLayout();
    },

    detach: function() {
      KelvoPage.handlers.forEach(function(h) { h[0].removeEventListener(h[1], h[2], h[3]); });
      KelvoPage.handlers = [];
      KelvoPage.input = [];
      KelvoPage.showTouchControls(false);
    },

    // ---- Touch controls: the keys that play the game, held while touched ----
    attachTouchControls: function() {
      var pad = KelvoPage.element('kelvo-touch');
      KelvoPage.touchControls = false;
      pad.querySelectorAll('[data-key]').forEach(function(control) {
        var key = Number(control.dataset.key);
        var touching = {};  // pointer ids on this control
        var down = function(event) {
          touching[event.pointerId] = true;
          control.classList.add('held');
          KelvoPage.queue(KelvoPage.KEY_DOWN, key, KelvoPage.TOUCH, 0);
          event.preventDefault();  // no focus change, no mouse events, no text selection
        };
        var up = function(event) {
          if (!touching[event.pointerId]) return;
          delete touching[event.pointerId];
          if (Object.keys(touching).length !== 0) return;
          control.classList.remove('held');
          KelvoPage.queue(KelvoPage.KEY_UP, key, KelvoPage.TOUCH, 0);
        };
        KelvoPage.listen(control, 'pointerdown', down);
        KelvoPage.listen(control, 'pointerup', up);
        KelvoPage.listen(control, 'pointercancel', up);
        KelvoPage.listen(control, 'contextmenu', function(event) { event.preventDefault(); });
      });
      if (window.matchMedia('(pointer: coarse)').matches) KelvoPage.showTouchControls(true);
    },

    showTouchControls: function(shown) {
      if (KelvoPage.touchControls === shown) return;
      KelvoPage.touchControls = shown;
      if (!shown) KelvoPage.queue(KelvoPage.FORGET, KelvoPage.TOUCH);
      KelvoPage.element('kelvo-touch').hidden = !shown;
      document.body.classList.toggle('touch', shown);
      KelvoPage.relayout();
    },

    // ---- Game controllers (the Gamepad API's standard mapping) ----
    // The connected pads of the standard mapping; none where the browser may not read them (a
    // permissions policy that denies controllers throws).
    pads: function() {
      var found = [];
      try {
        var pads = navigator.getGamepads ? navigator.getGamepads() : [];
        for (var i = 0; i < pads.length; ++i) {
          if (pads[i] && pads[i].connected && pads[i].mapping === 'standard') found.push(pads[i]);
        }
      } catch (e) {}
      return found;
    },

    // ---- The window on the screen ----
    // The caption and canvas fit the viewport (less the touch controls' room), keeping the
    // client area's shape; larger than the client area only when they fill a screen. The C++
    // side fits the canvas into the room the page has for it (room, setCanvas).
    attachLayout: function() {
      KelvoPage.listen(window, 'resize', KelvoPage.relayout);
      KelvoPage.listen(document, 'fullscreenchange', KelvoPage.relayout);
      var full = KelvoPage.element('kelvo-full');
      full.hidden = !document.fullscreenEnabled;
      KelvoPage.listen(full, 'click', function() {
        var window_ = KelvoPage.element('kelvo-window');
        if (document.fullscreenElement) document.exitFullscreen();
        else window_.requestFullscreen().catch(function() {});
      });
      KelvoPage.relayout();
    },

    // The room for the canvas in device pixels, [width, height]; null when the window is not
    // shown, or nothing changed since the last time (a move to a screen of another density, or
    // a zoom, may come with no event at all).
    room: function() {
      var windowElement = KelvoPage.element('kelvo-window');
      var ratio = window.devicePixelRatio || 1;
      var due = KelvoPage.layoutDue || ratio !== KelvoPage.ratio;
      KelvoPage.layoutDue = false;  // (showing the window makes it due again)
      if (windowElement.hidden || !due) return null;
      KelvoPage.ratio = ratio;
      var fullscreen = document.fullscreenElement === windowElement;
      var fills = fullscreen || window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
      var view = document.documentElement;
      var frame = fills ? 0 : 2;  // the window's border
      var width = view.clientWidth - frame;
      var height = view.clientHeight - frame - KelvoPage.element('kelvo-caption').offsetHeight;
      var pad = KelvoPage.element('kelvo-touch');
      if (KelvoPage.touchControls) {
        // Beside the picture when the screen is wide (a group on each side), below it when it
        // is tall (page.css lays them out so).
        if (view.clientWidth > view.clientHeight) {
          width -= 2 * Math.max(pad.firstElementChild.offsetWidth, pad.lastElementChild.offsetWidth);
        } else {
          height -= pad.offsetHeight;
        }
      }
      if (!fills) {
        width = Math.min(width, KelvoPage.client[0]);
        height = Math.min(height, KelvoPage.client[1]);
      }
      return [Math.floor(Math.max(0, width) * ratio), Math.floor(Math.max(0, height) * ratio)];
    },

    // The canvas at that many device pixels: its drawing buffer, with the viewport on all of it,
    // and its size on the page. Only between frames, as a window system's would.
    setCanvas: function(width, height) {
      var canvas = KelvoPage.element('kelvo-canvas');
      var windowElement = KelvoPage.element('kelvo-window');
      var shown = [width / KelvoPage.ratio + 'px', height / KelvoPage.ratio + 'px'];
      canvas.style.width = shown[0];
      canvas.style.height = shown[1];
      windowElement.style.width = document.fullscreenElement === windowElement ? '' : shown[0];
      if (canvas.width === width && canvas.height === height) return;
      canvas.width = width;
      canvas.height = height;
      if (KelvoGl.gl) KelvoGl.gl.viewport(0, 0, width, height);
    },

    // ---- The clock ----
    watchVisibility: function() {
      var update = function() {
        if (document.hidden) KelvoPage.hiddenSinceAsked = true;
      };
      document.addEventListener('visibilitychange', update);
      update();
    },
  },

  // ---- The window ----
  kelvo_page_set_title__deps: ['$KelvoPage'],
  kelvo_page_set_title: function(title) {
    var text = KelvoPage.text(title);
    document.title = text;
    KelvoPage.element('kelvo-title').textContent = text;
    KelvoPage.attach();
  },

  // Both icon groups share one set of images: the page's icon.
  kelvo_page_set_icon__deps: ['$KelvoPage'],
  kelvo_page_set_icon: function(resource) {
    var link = document.querySelector('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.type = 'image/svg+xml';
    link.href = 'kelvo.svg';
    link.dataset.resource = String(resource);
  },

  kelvo_page_set_client_size__deps: ['$KelvoPage'],
  kelvo_page_set_client_size: function(width, height) {
    KelvoPage.client = [width, height];
    KelvoPage.layoutDue = true;
  },

  kelvo_page_room__deps: ['$KelvoPage'],
  kelvo_page_room: function(width, height) {
    var room = KelvoPage.room();
    if (!room) return 0;
    HEAP32[width >> 2] = room[0];
    HEAP32[height >> 2] = room[1];
    return 1;
  },

  kelvo_page_set_canvas__deps: ['$KelvoPage'],
  kelvo_page_set_canvas: function(width, height) {
    KelvoPage.setCanvas(width, height);
  },

  kelvo_page_show__deps: ['$KelvoPage'],
  kelvo_page_show: function(visible) {
    KelvoPage.element('kelvo-window').hidden = !visible;
    if (visible) {
      KelvoPage.element('kelvo-status').hidden = true;
      KelvoPage.layoutDue = true;
      KelvoPage.element('kelvo-canvas').focus();
    } else {
      KelvoPage.detach();
    }
  },

  // ---- Input ----
  kelvo_page_next_input__deps: ['$KelvoPage'],
  kelvo_page_next_input: function(record) {
    var next = KelvoPage.input.shift();
    if (!next) return 0;
    HEAP32.set(next, record >> 2);
    return 1;
  },

  // The pads' state as the C++ side's PadState records (the buttons held as bits, then the left
  // stick's x and y): how many were written.
  kelvo_page_read_pads__deps: ['$KelvoPage'],
  kelvo_page_read_pads: function(records, most) {
    var pads = KelvoPage.pads().slice(0, most);
    pads.forEach(function(pad, i) {
      var buttons = 0;
      pad.buttons.forEach(function(button, n) { if (button.pressed && n < 32) buttons |= 1 << n; });
      var at = (records >> 2) + 3 * i;
      HEAPU32[at] = buttons >>> 0;
      HEAPF32[at + 1] = pad.axes[0] || 0;
      HEAPF32[at + 2] = pad.axes[1] || 0;
    });
    return pads.length;
  },

  // ---- The clock ----
  kelvo_page_now_ms: function() {
    return performance.now();
  },

  // Bit 0: the page is shown; bit 1: it was hidden since the last call.
  kelvo_page_visibility__deps: ['$KelvoPage'],
  kelvo_page_visibility: function() {
    var state = (document.hidden ? 0 : 1) | (KelvoPage.hiddenSinceAsked ? 2 : 0);
    KelvoPage.hiddenSinceAsked = false;
    return state;
  },

  kelvo_page_debug_output__deps: ['$KelvoPage'],
  kelvo_page_debug_output: function(text) {
    console.log(KelvoPage.text(text));
  },

  // ---- Frames ----
  // A frame is done: the page counts the frames swapped (Module.swaps), and after the first
  // calls Module.onFirstFrame.
  kelvo_page_frame_done__deps: ['$KelvoPage'],
  kelvo_page_frame_done: function() {
    Module['swaps'] = (Module['swaps'] | 0) + 1;
    if (!KelvoPage.firstFrameShown) {
      // The page's own work that can wait (its offline copy) starts once the game shows.
      KelvoPage.firstFrameShown = true;
      if (Module['onFirstFrame']) setTimeout(Module['onFirstFrame'], 0);
    }
  },

  // Waits for the next animation frame (the browser runs meanwhile): its time.
  kelvo_page_wait_animation_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function(time) {
        wakeUp(typeof time === 'number' ? time : performance.now());
      });
    });
  },

  // The game is over: nothing listens any more, every context is given back, and the page says
  // how it ended.
  kelvo_page_end__deps: ['$KelvoPage', '$KelvoGl'],
  kelvo_page_end: function(exitCode) {
    KelvoPage.detach();
    KelvoGl.end();
    ['kelvo-window', 'kelvo-status', 'kelvo-help'].forEach(function(id) {
      KelvoPage.element(id).hidden = true;
    });
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
    KelvoPage.element('kelvo-ended-text').textContent =
        'The game has ended with exit code ' + exitCode + '.';
    document.documentElement.dataset.exitCode = String(exitCode);
    KelvoPage.element('kelvo-ended').hidden = false;
    KelvoPage.element('kelvo-again').focus();
  },
};

mergeInto(LibraryManager.library, LibraryKelvoPage);
