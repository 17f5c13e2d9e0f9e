// What trelin's tests do to GNOME Shell from inside it; never installed. On
// the session bus as org.trelin.Test: the overview hidden (the shell starts
// in it, and gives new windows no focus there), a pointer of its own (a
// Clutter virtual device that lives as long as the shell, so the seat keeps
// its pointer between tests), screenshots of an area as PNG files, the
// windows as the shell holds them, and what the window switcher, the dash,
// the overview and the workspace thumbnails would list.
/* exported init */

const {Clutter, Gio, GLib, Shell} = imports.gi;
const Main = imports.ui.main;
const AltTab = imports.ui.altTab;
const Workspace = imports.ui.workspace;
const WorkspaceThumbnail = imports.ui.workspaceThumbnail;

const XML = `
<node>
  <interface name="org.trelin.Test1">
    <method name="Ready"><arg direction="out" type="b"/></method>
    <method name="HideOverview"/>
    <method name="Move"><arg direction="in" type="d" name="x"/><arg direction="in" type="d" name="y"/></method>
    <method name="Button">
      <arg direction="in" type="u" name="button"/><arg direction="in" type="b" name="pressed"/>
    </method>
    <method name="Screenshot">
      <arg direction="in" type="i" name="x"/><arg direction="in" type="i" name="y"/>
      <arg direction="in" type="i" name="width"/><arg direction="in" type="i" name="height"/>
      <arg direction="in" type="s" name="path"/>
    </method>
    <method name="Windows">
      <!-- bottom of the stack first: id, title, pid, x, y, width, height,
           above, sticky, focused, minimized, layer -->
      <arg direction="out" type="a(tsuiiiibbbbu)"/>
    </method>
    <method name="WorkArea">
      <arg direction="out" type="(iiii)"/>
    </method>
    <method name="Lists">
      <!-- titles in the window switcher, app ids in the dash, titles in the
           overview and in the thumbnails, the focused application's id -->
      <arg direction="out" type="as"/><arg direction="out" type="as"/>
      <arg direction="out" type="as"/><arg direction="out" type="as"/><arg direction="out" type="s"/>
    </method>
  </interface>
</node>`;

// Clutter's own button numbers (it turns them into evdev codes itself).
const BUTTONS = {1: Clutter.BUTTON_PRIMARY, 2: Clutter.BUTTON_MIDDLE, 3: Clutter.BUTTON_SECONDARY};

class TestDriver {
    enable() {
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        this._dbus = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._dbus.export(Gio.DBus.session, '/org/trelin/Test');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.trelin.Test',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        this._pointer = null;
    }

    Ready() {
        return !Main.layoutManager._startingUp && !Main.overview.visible && !Main.overview.animationInProgress;
    }

    // Not while the shell starts up: a hide then can cut its startup animation
    // short so that it never completes (seen on GNOME 48 under load); the
    // overview is hidden at 'startup-complete' instead.
    HideOverview() {
        if (!Main.layoutManager._startingUp)
            Main.overview.hide();
    }

    // The shell finds what lies under the pointer in the stage as last laid
    // out, while a window's frame, which the tests read, changes as soon as
    // its client commits: a move right after a window grew or moved would
    // miss the part no one could see yet. So the pointer moves once the stage
    // has painted what the windows are now, as a user aims at the screen.
    MoveAsync([x, y], invocation) {
        const painted = global.stage.connect('after-paint', () => {
            global.stage.disconnect(painted);
            this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
            invocation.return_value(null);
        });
        global.stage.queue_redraw();
    }

    Button(button, pressed) {
        const code = BUTTONS[button];
        if (code)
            this._pointer.notify_button(GLib.get_monotonic_time(), code,
                pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    ScreenshotAsync([x, y, width, height, path], invocation) {
        const file = Gio.File.new_for_path(path);
        const stream = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot_area(x, y, width, height, stream, (shooter, result) => {
            try {
                shooter.screenshot_area_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_dbus_error('org.trelin.Test1.Error.Screenshot', `${e}`);
            }
        });
    }

    Windows() {
        const focus = global.display.focus_window;
        return global.get_window_actors().map(a => a.meta_window).map(w => {
            const r = w.get_frame_rect();
            return [w.get_id(), w.get_title() ?? '', Math.max(0, w.get_pid()), r.x, r.y, r.width, r.height,
                w.is_above(), w.is_on_all_workspaces(), w === focus, w.minimized, w.get_layer()];
        });
    }

    WorkArea() {
        const area = global.display.get_workspace_manager().get_active_workspace()
            .get_work_area_for_monitor(global.display.get_primary_monitor());
        return [area.x, area.y, area.width, area.height];
    }

    Lists() {
        const actors = global.get_window_actors();
        const overview = actors.map(a => a.meta_window)
            .filter(w => Workspace.Workspace.prototype._isOverviewWindow.call(null, w));
        const thumbnails = actors
            .filter(a => WorkspaceThumbnail.WorkspaceThumbnail.prototype._isOverviewWindow.call(null, a));
        const focusApp = Shell.WindowTracker.get_default().focus_app;
        return [
            AltTab.getWindows(null).map(w => w.get_title() ?? ''),
            Shell.AppSystem.get_default().get_running().map(app => app.get_id()),
            overview.map(w => w.get_title() ?? ''),
            thumbnails.map(a => a.meta_window.get_title() ?? ''),
            focusApp ? focusApp.get_id() : '',
        ];
    }
}

function init() {
    return new TestDriver();
}
