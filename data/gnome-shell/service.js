// The shell side of trelin on GNOME: what a Wayland client cannot do there.
//
// GNOME's compositor shows no client the other programs' windows and lets no
// client place itself, so this extension does both on trelin's behalf:
//  - it exports, on the session bus, the windows of the focused application
//    and of its process (id, title, process id, minimised, focused, dialog,
//    app id, desktop entry), most recently used first; activating one (which un-minimises
//    it), minimising one; and a signal with the whole list whenever any of it
//    changes, so that a reader needs no call in steady state;
//  - it keeps the windows of the process that asks for it (found by the
//    process id the bus reports for the caller, never by a title a program
//    chose): above the others, on every workspace, at the work area's
//    top-left plus the offset asked for, out of the window switcher, the
//    overview, the dash and the workspace thumbnails; when a click gives one
//    of them the focus, the focus goes back to the window that had it.
//
// The shell's modules are handed in (`shell`), so that this one file serves
// both the imports form of GNOME 43-44 and the module form of 45 and later.
// Nothing here trusts a caller: ids that name no window do nothing, and only
// the caller's own windows are ever kept.

var BUS_NAME = 'org.trelin.WindowList';
var OBJECT_PATH = '/org/trelin/WindowList';
var INTERFACE_VERSION = 1;

// One window: id, title, process id, minimised, focused, dialog (it has a
// parent), app id (Wayland app id or X11 class), desktop entry id ("": none).
var INTERFACE_XML = `
<node>
  <interface name="org.trelin.WindowList1">
    <method name="GetWindows">
      <arg direction="out" type="t" name="focused"/>
      <arg direction="out" type="a(tsubbbss)" name="windows"/>
    </method>
    <method name="Activate">
      <arg direction="in" type="t" name="id"/>
      <arg direction="in" type="u" name="timestamp"/>
    </method>
    <method name="Minimize">
      <arg direction="in" type="t" name="id"/>
    </method>
    <method name="KeepCallerWindows">
      <arg direction="in" type="i" name="x"/>
      <arg direction="in" type="i" name="y"/>
    </method>
    <signal name="WindowsChanged">
      <arg type="t" name="focused"/>
      <arg type="a(tsubbbss)" name="windows"/>
    </signal>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

var WindowListService = class {
    // shell: {Gio, GLib, Meta, Shell, Main, Workspace, WorkspaceThumbnail}
    constructor(shell) {
        this._s = shell;
        this._tracked = new Map();  // MetaWindow -> its signal ids
        this._signals = [];         // [object, id] of the display and tracker
        this._patches = [];         // [object, name, previous own value or undefined]
        this._keeper = null;        // {sender, pid, x, y, watch}
        this._lastFocus = null;     // the last focused window that is not kept
        this._changeSource = 0;
        this._handBackSource = 0;
        this._lastSent = '';
        this._handedBackAt = 0;     // the shell's time of our last hand-back
    }

    get Version() {
        return INTERFACE_VERSION;
    }

    enable() {
        const {Gio, Shell} = this._s;
        const display = global.display;
        this._connect(display, 'window-created', (_d, w) => this._track(w));
        this._connect(display, 'notify::focus-window', () => this._onFocus());
        this._connect(display, 'workareas-changed', () => this._placeAll());
        this._connect(Shell.WindowTracker.get_default(), 'notify::focus-app', () => this._changed());
        for (const actor of global.get_window_actors())
            this._track(actor.meta_window);
        this._onFocus();
        this._hideKept();

        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        // The name last: when it shows on the bus, the object answers.
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        const {Gio, GLib} = this._s;
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
        this._release();
        for (const source of [this._changeSource, this._handBackSource]) {
            if (source)
                GLib.source_remove(source);
        }
        this._changeSource = this._handBackSource = 0;
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        for (const [window, ids] of this._tracked)
            ids.forEach(id => window.disconnect(id));
        this._tracked.clear();
        for (const [object, name, previous] of this._patches.reverse()) {
            if (previous === undefined)
                delete object[name];
            else
                object[name] = previous;
        }
        this._patches = [];
        this._lastFocus = null;
    }

    // ---- the bus interface

    GetWindows() {
        return this._state();
    }

    Activate(id, timestamp) {
        const window = this._find(id);
        if (!window || this._kept(window))
            return;
        // The press that asked for it came before our own hand-back of the
        // focus, which the shell counts as the latest user time: a stamp older
        // than that would only make the window ask for attention. 0, or a
        // stamp from another clock's future: the shell's now.
        const now = global.get_current_time();
        const stamp = Math.max(timestamp, this._handedBackAt);
        const time = stamp > 0 && stamp <= now ? stamp : now;
        // Un-minimises, switches to the window's workspace, hides the overview.
        this._s.Main.activateWindow(window, time);
    }

    Minimize(id) {
        const window = this._find(id);
        if (window && !this._kept(window) && window.can_minimize())
            window.minimize();
    }

    KeepCallerWindowsAsync([x, y], invocation) {
        const {Gio, GLib} = this._s;
        const sender = invocation.get_sender();
        // The bus, not the caller, says which process is calling.
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID',
            new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let pid;
                try {
                    [pid] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    invocation.return_dbus_error('org.trelin.WindowList1.Error.NoProcess',
                        'the caller has no process id');
                    return;
                }
                this._keep(sender, pid, Math.max(0, Math.min(x, 10000)), Math.max(0, Math.min(y, 10000)));
                invocation.return_value(null);
            });
    }

    // ---- what is reported

    _state() {
        const tracker = this._s.Shell.WindowTracker.get_default();
        const focus = global.display.focus_window;
        const front = focus && !this._kept(focus) ? focus : this._lastFocus;
        if (!front)
            return [0, []];
        // The focused application's windows and its process's (trelin's
        // teams are processes, the shell's applications are not always).
        const app = tracker.get_window_app(front);
        const pid = front.get_pid();
        const mru = global.display.get_tab_list(this._s.Meta.TabList.NORMAL_ALL, null);
        const rank = w => {
            const at = mru.indexOf(w);
            return at < 0 ? mru.length : at;
        };
        const entryOf = w => {
            const owner = tracker.get_window_app(w);
            return owner && owner.get_app_info() ? owner.get_id() : '';
        };
        const windows = global.get_window_actors().map(a => a.meta_window)
            .filter(w => !w.skip_taskbar && !this._kept(w) &&
                ((pid > 0 && w.get_pid() === pid) || (app && tracker.get_window_app(w) === app)))
            .sort((a, b) => rank(a) - rank(b))
            .map(w => [w.get_id(), w.get_title() ?? '', Math.max(0, w.get_pid()), w.minimized,
                w === focus, w.get_transient_for() !== null, w.get_wm_class() ?? '', entryOf(w)]);
        return [focus && !this._kept(focus) ? focus.get_id() : 0, windows];
    }

    // Tells the bus once the events at hand are handled, and only what moved.
    _changed() {
        if (this._changeSource)
            return;
        const {GLib} = this._s;
        this._changeSource = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._changeSource = 0;
            if (!this._dbus)
                return GLib.SOURCE_REMOVE;
            const state = this._state();
            const text = JSON.stringify(state);
            if (text !== this._lastSent) {
                this._lastSent = text;
                this._dbus.emit_signal('WindowsChanged', new GLib.Variant('(ta(tsubbbss))', state));
            }
            return GLib.SOURCE_REMOVE;
        });
    }

    // ---- windows

    _connect(object, signal, handler) {
        this._signals.push([object, object.connect(signal, handler)]);
    }

    _track(window) {
        if (!window || this._tracked.has(window))
            return;
        const ids = ['notify::title', 'notify::minimized', 'notify::wm-class', 'notify::skip-taskbar']
            .map(signal => window.connect(signal, () => this._changed()));
        ids.push(window.connect('shown', () => this._hold(window)));
        ids.push(window.connect('position-changed', () => this._place(window)));
        ids.push(window.connect('unmanaged', () => this._untrack(window)));
        this._tracked.set(window, ids);
        this._hold(window);
        this._changed();
    }

    _untrack(window) {
        const ids = this._tracked.get(window);
        if (ids)
            ids.forEach(id => window.disconnect(id));
        this._tracked.delete(window);
        if (this._lastFocus === window)
            this._lastFocus = null;
        this._changed();
    }

    _find(id) {
        for (const window of this._tracked.keys()) {
            if (window.get_id() === id)
                return window;
        }
        return null;
    }

    _onFocus() {
        const focus = global.display.focus_window;
        if (focus && this._kept(focus))
            this._handBack();
        else if (focus)
            this._lastFocus = focus;
        this._changed();
    }

    // A click gave a kept window the focus: give it back once the click is
    // handled, unless something (an activation we were asked for) moved it.
    _handBack() {
        if (this._handBackSource)
            return;
        const {GLib} = this._s;
        this._handBackSource = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._handBackSource = 0;
            const focus = global.display.focus_window;
            if (!focus || !this._kept(focus))
                return GLib.SOURCE_REMOVE;
            const time = global.get_current_time();
            this._handedBackAt = time;
            // The window that had the focus, else the most recently used
            // one (the tab list leaves the kept windows out).
            let back = this._lastFocus && !this._kept(this._lastFocus) && !this._lastFocus.minimized
                ? this._lastFocus : null;
            if (!back)
                back = global.display.get_tab_list(this._s.Meta.TabList.NORMAL, null)[0] ?? null;
            if (back)
                back.activate(time);
            else
                global.display.unset_input_focus(time);
            return GLib.SOURCE_REMOVE;
        });
    }

    // ---- keeping the caller's windows

    _kept(window) {
        return this._keeper !== null && window.get_pid() === this._keeper.pid;
    }

    _keep(sender, pid, x, y) {
        const {Gio} = this._s;
        this._release();
        this._keeper = {sender, pid, x, y, watch: 0};
        // The caller gone (its connection closed): its windows are no longer kept.
        this._keeper.watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._release());
        for (const window of this._tracked.keys())
            this._hold(window);
        this._changed();
    }

    _release() {
        if (!this._keeper)
            return;
        const {Gio} = this._s;
        const keeper = this._keeper;
        this._keeper = null;
        Gio.bus_unwatch_name(keeper.watch);
        for (const window of this._tracked.keys()) {
            if (window.get_pid() === keeper.pid) {
                window.unmake_above();
                window.unstick();
            }
        }
        this._changed();
    }

    // Only a window that has been shown: one whose first buffer the shell
    // has not placed yet is held when it shows.
    _hold(window) {
        if (!this._kept(window) || window.get_frame_rect().width === 0)
            return;
        window.make_above();
        window.stick();
        this._place(window);
        // It may have had the focus before it was ours to keep (a new window
        // gets it when it shows).
        if (global.display.focus_window === window)
            this._handBack();
    }

    _place(window) {
        if (!this._kept(window))
            return;
        const area = window.get_work_area_current_monitor();
        const x = area.x + this._keeper.x;
        const y = area.y + this._keeper.y;
        const frame = window.get_frame_rect();
        if (frame.x !== x || frame.y !== y)
            window.move_frame(false, x, y);
    }

    _placeAll() {
        for (const window of this._tracked.keys())
            this._place(window);
    }

    // The switcher, the overview, the dash and the thumbnails leave out
    // skip-taskbar windows, which a Wayland client cannot ask to be: they
    // leave out the kept windows too.
    _hideKept() {
        const {Shell, Workspace, WorkspaceThumbnail} = this._s;
        const service = this;
        const display = global.display;
        const tabList = display.get_tab_list;
        this._patch(display, 'get_tab_list', function (...args) {
            return tabList.apply(this, args).filter(w => !service._kept(w));
        });
        const appSystem = Shell.AppSystem.get_default();
        const running = appSystem.get_running;
        this._patch(appSystem, 'get_running', function (...args) {
            return running.apply(this, args).filter(app => {
                const windows = app.get_windows();
                return windows.length === 0 || !windows.every(w => service._kept(w));
            });
        });
        for (const prototype of [Workspace.prototype, WorkspaceThumbnail.prototype]) {
            const isOverviewWindow = prototype._isOverviewWindow;
            this._patch(prototype, '_isOverviewWindow', function (window) {
                const meta = window.get_meta_window ? window.get_meta_window() : window;
                return !service._kept(meta) && isOverviewWindow.call(this, window);
            });
        }
    }

    _patch(object, name, replacement) {
        const previous = Object.prototype.hasOwnProperty.call(object, name) ? object[name] : undefined;
        this._patches.push([object, name, previous]);
        object[name] = replacement;
    }
};
