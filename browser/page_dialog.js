// Message boxes on the page: a dialog of its own, modal over the game, with the Windows box's
// caption, text, icon and buttons, its default button focused and its keys (Tab and the arrows
// move between the buttons; Enter, Space or a button's letter answers; Escape only where Windows
// lets it; on a game controller the D-pad moves, the bottom face button answers and the right one
// is Escape). The game waits for the answer as it waits for a frame, and lays the window out
// again meanwhile when the page's room changes. Only keys and buttons
// pressed while the box is open count: the release or auto-repeat of the key that opened it, or
// the button still held from the game, answers nothing.

var LibraryKelvoDialog = {
  $KelvoDialog__deps: ['$KelvoPage'],
  $KelvoDialog: {
    // The buttons of each kind of box (the type's low four bits): label, answer, letter.
    kinds: [
      [['OK', 1]],                                          // MB_OK
      [['OK', 1], ['Cancel', 2]],                           // MB_OKCANCEL
      [['Abort', 3, 'a'], ['Retry', 4, 'r'], ['Ignore', 5, 'i']],
      [['Yes', 6, 'y'], ['No', 7, 'n'], ['Cancel', 2]],     // MB_YESNOCANCEL
      [['Yes', 6, 'y'], ['No', 7, 'n']],                    // MB_YESNO
      [['Retry', 4, 'r'], ['Cancel', 2]],
      [['Cancel', 2], ['Try Again', 10, 't'], ['Continue', 11, 'c']],
    ],
    // The icon's kind (the type's bits 4 to 7) as the page draws it.
    icons: {16: 'error', 32: 'question', 48: 'warning', 64: 'information'},
    answer: 0,  // the open box's answer, once it has one

    show: function(caption, text, type, answer) {
      var buttons = KelvoDialog.kinds[type & 0xF] || KelvoDialog.kinds[0];
      // Escape is Cancel where there is one, OK in a box with only OK, nothing otherwise.
      var escape = buttons.length === 1 ? buttons[0][1] :
          (buttons.filter(function(b) { return b[1] === 2; })[0] || [])[1];
      var overlay = KelvoPage.element('kelvo-dialog');
      var row = KelvoPage.element('kelvo-dialog-buttons');
      KelvoPage.element('kelvo-dialog-caption').textContent = caption;
      KelvoPage.element('kelvo-dialog-text').textContent = text;
      KelvoPage.element('kelvo-dialog-icon').className = KelvoDialog.icons[type & 0xF0] || '';
      row.textContent = '';
      var elements = buttons.map(function(button) {
        var element = document.createElement('button');
        element.type = 'button';
        element.textContent = button[0];
        element.dataset.answer = button[1];
        row.appendChild(element);
        return element;
      });
      var focused = Math.min((type >> 8) & 0xF, elements.length - 1);
      var armed = null;  // the button a Space press went down on, in this box
      var focus = function(index) {
        focused = (index + elements.length) % elements.length;
        elements[focused].focus();
      };
      var polling = true;
      var done = function(id) {
        polling = false;
        overlay.removeEventListener('keydown', onKey, true);
        overlay.removeEventListener('keyup', onKey, true);
        overlay.removeEventListener('pointerdown', keepFocus, true);
        row.removeEventListener('click', onClick);
        overlay.hidden = true;
        var canvas = KelvoPage.element('kelvo-canvas');
        if (canvas && !KelvoPage.element('kelvo-window').hidden) canvas.focus();
        answer(id);
      };
      var onKey = function(event) {
        event.preventDefault();  // no button acts by itself: this handler decides
        event.stopPropagation();
        var key = event.key;
        if (event.type === 'keyup') {
          if (key === ' ' && armed === focused) done(buttons[focused][1]);
          armed = null;
          return;
        }
        if (event.repeat) return;
        if (key === 'Tab') focus(focused + (event.shiftKey ? -1 : 1));
        else if (key === 'ArrowLeft' || key === 'ArrowUp') focus(focused - 1);
        else if (key === 'ArrowRight' || key === 'ArrowDown') focus(focused + 1);
        else if (key === 'Enter') done(buttons[focused][1]);
        else if (key === ' ') armed = focused;
        else if (key === 'Escape') { if (escape) done(escape); }
        else {
          var letter = buttons.filter(function(b) { return b[2] === key.toLowerCase(); })[0];
          if (letter) done(letter[1]);
        }
      };
      var onClick = function(event) {
        var id = Number(event.target.dataset.answer);
        if (id) done(id);
      };
      // Modal: a press anywhere else in the box keeps the focus on its buttons.
      var keepFocus = function(event) {
        if (!event.target.dataset.answer) {
          event.preventDefault();
          elements[focused].focus();
        }
      };
      overlay.addEventListener('keydown', onKey, true);
      overlay.addEventListener('keyup', onKey, true);
      overlay.addEventListener('pointerdown', keepFocus, true);
      row.addEventListener('click', onClick);
      // Over whatever fills the screen, or the page.
      (document.fullscreenElement || document.body).appendChild(overlay);
      overlay.hidden = false;
      focus(focused);
      // Controller buttons count from their first press after the box opened.
      var wasDown = KelvoDialog.controllerButtons();
      requestAnimationFrame(function poll() {
        if (!polling) return;
        var down = KelvoDialog.controllerButtons();
        var pressed = down.map(function(isDown, n) { return isDown && !wasDown[n]; });
        wasDown = down;
        if (pressed[14] || pressed[12]) focus(focused - 1);
        if (pressed[15] || pressed[13]) focus(focused + 1);
        if (pressed[0]) return done(buttons[focused][1]);
        if (pressed[1] && escape) return done(escape);
        requestAnimationFrame(poll);
      });
    },

    // Which buttons of the standard mapping any controller holds, by index.
    controllerButtons: function() {
      var down = [];
      KelvoPage.pads().forEach(function(pad) {
        pad.buttons.forEach(function(button, n) { down[n] = down[n] || button.pressed; });
      });
      return down;
    },
  },

  // Opens the box; kelvo_page_wait_box waits for its answer.
  kelvo_page_open_box__deps: ['$KelvoDialog'],
  kelvo_page_open_box: function(caption, text, type) {
    KelvoDialog.answer = 0;
    KelvoDialog.show(KelvoPage.text(caption), KelvoPage.text(text), type, function(id) {
      KelvoDialog.answer = id;
      if (KelvoPage.waking) KelvoPage.waking();
    });
  },

  // Waits for the open box's answer (IDOK, IDYES, ...), the browser running meanwhile; or 0 at
  // once when the room on the page changed first, for the game's side to lay the window out
  // again before it waits on.
  kelvo_page_wait_box__deps: ['$KelvoDialog'],
  kelvo_page_wait_box: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var wake = function() {
        KelvoPage.waking = null;
        wakeUp(KelvoDialog.answer);
      };
      if (KelvoDialog.answer || KelvoPage.layoutDue) return wake();
      KelvoPage.waking = wake;
    });
  },
};

mergeInto(LibraryManager.library, LibraryKelvoDialog);
