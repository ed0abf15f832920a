/* A weston module for the whole-program tests under weston's headless backend, which has no
 * input device of its own: a seat with a keyboard and a pointer driven by lines on weston's
 * standard input, and on request the compositor's own view of every desktop window. Keys go
 * through the shell's key bindings first, so Super+Shift+M is the shell's own maximise request
 * to the focused window, as a user's key press would be.
 *   weston --backend=headless-backend.so --modules=/path/weston-drive.so
 * Commands, one a line:
 *   key CODE 1|0     press or release the evdev key CODE
 *   button CODE 1|0  press or release the pointer button CODE (272 is the left one)
 *   move X Y         the pointer to (X, Y) on the output
 *   windows          a line per desktop window, tab-separated: app_id, title, the window's
 *                    left, top, width and height, maximised, fullscreen, activated, resizing,
 *                    then how many of its commits so far were maximised, full screen, resizing,
 *                    and a number of its own
 *   close ID         asks the window whose number is ID to close, as a compositor's own close
 *                    (a task bar's, a decoration it draws) does
 * The states are those the client has acked and committed; the counts keep a state that a client
 * takes and leaves again between two "windows" commands.
 * Every command is answered with a line "done", after the compositor has dispatched it. */

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <weston/weston.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Exported by libweston 10 for its backends; their header is not installed. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec,
		      const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
int weston_seat_init_pointer(struct weston_seat *seat);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
		enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time, double x,
			    double y);
void notify_button(struct weston_seat *seat, const struct timespec *time, int32_t button,
		   enum wl_pointer_button_state state);
void notify_pointer_frame(struct weston_seat *seat);

struct drive {
	struct weston_compositor *compositor;
	struct weston_seat seat;
	char line[4096];
	size_t used;
	struct wl_listener surface_created;
};

/* What one surface has committed so far. */
struct record {
	struct wl_listener commit, destroy;
	int id, seen_desktop;
	int maximized, fullscreen, resizing;
};

static void
on_commit(struct wl_listener *listener, void *data)
{
	struct record *r = wl_container_of(listener, r, commit);
	struct weston_surface *surface = data;
	struct weston_desktop_surface *desktop = weston_surface_get_desktop_surface(surface);
	if (!desktop)
		return;
	if (!r->seen_desktop) {
		/* The shell applies a commit in a listener added with the role, after this one:
		 * from now on this one comes after it and sees the state the commit applied. */
		r->seen_desktop = 1;
		wl_list_remove(&r->commit.link);
		wl_signal_add(&surface->commit_signal, &r->commit);
		return;
	}
	r->maximized += weston_desktop_surface_get_maximized(desktop);
	r->fullscreen += weston_desktop_surface_get_fullscreen(desktop);
	r->resizing += weston_desktop_surface_get_resizing(desktop);
}

static void
on_destroy(struct wl_listener *listener, void *data)
{
	(void)data;
	struct record *r = wl_container_of(listener, r, destroy);
	wl_list_remove(&r->commit.link);
	wl_list_remove(&r->destroy.link);
	free(r);
}

static void
on_surface_created(struct wl_listener *listener, void *data)
{
	(void)listener;
	struct weston_surface *surface = data;
	static int surfaces;
	struct record *r = calloc(1, sizeof *r);
	if (!r)
		return;
	r->id = ++surfaces;
	r->commit.notify = on_commit;
	r->destroy.notify = on_destroy;
	wl_signal_add(&surface->commit_signal, &r->commit);
	wl_signal_add(&surface->destroy_signal, &r->destroy);
}

static const struct record *
record_of(struct weston_surface *surface)
{
	static const struct record none;
	struct record *r;
	struct wl_listener *l = wl_signal_get(&surface->destroy_signal, on_destroy);
	return l ? wl_container_of(l, r, destroy) : &none;
}

static void
key(struct drive *d, uint32_t code, int pressed)
{
	struct timespec now;
	weston_compositor_get_time(&now);
	notify_key(&d->seat, &now, code,
		   pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
		   STATE_UPDATE_AUTOMATIC);
}

static void
button(struct drive *d, int32_t code, int pressed)
{
	struct timespec now;
	weston_compositor_get_time(&now);
	notify_button(&d->seat, &now, code,
		      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
	notify_pointer_frame(&d->seat);
}

static void
pointer_to(struct drive *d, double x, double y)
{
	struct timespec now;
	weston_compositor_get_time(&now);
	notify_motion_absolute(&d->seat, &now, x, y);
	notify_pointer_frame(&d->seat);
}

static void
windows(struct drive *d)
{
	struct weston_view *view;
	wl_list_for_each(view, &d->compositor->view_list, link) {
		struct weston_desktop_surface *desktop =
			weston_surface_get_desktop_surface(view->surface);
		if (!desktop)
			continue;
		const char *app_id = weston_desktop_surface_get_app_id(desktop);
		const char *title = weston_desktop_surface_get_title(desktop);
		struct weston_geometry g = weston_desktop_surface_get_geometry(desktop);
		const struct record *r = record_of(view->surface);
		printf("%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", app_id ? app_id : "",
		       title ? title : "", (int)view->geometry.x + g.x, (int)view->geometry.y + g.y,
		       g.width, g.height, weston_desktop_surface_get_maximized(desktop),
		       weston_desktop_surface_get_fullscreen(desktop),
		       weston_desktop_surface_get_activated(desktop),
		       weston_desktop_surface_get_resizing(desktop), r->maximized, r->fullscreen,
		       r->resizing, r->id);
	}
}

static void
close_window(struct drive *d, int id)
{
	struct weston_view *view;
	wl_list_for_each(view, &d->compositor->view_list, link) {
		struct weston_desktop_surface *desktop =
			weston_surface_get_desktop_surface(view->surface);
		if (desktop && record_of(view->surface)->id == id) {
			weston_desktop_surface_close(desktop);
			return;
		}
	}
}

static void
run(struct drive *d, char *command)
{
	double x, y;
	int code, pressed;
	if (sscanf(command, "key %d %d", &code, &pressed) == 2)
		key(d, (uint32_t)code, pressed);
	else if (sscanf(command, "button %d %d", &code, &pressed) == 2)
		button(d, code, pressed);
	else if (sscanf(command, "move %lf %lf", &x, &y) == 2)
		pointer_to(d, x, y);
	else if (sscanf(command, "close %d", &code) == 1)
		close_window(d, code);
	else if (strcmp(command, "windows") == 0)
		windows(d);
	printf("done\n");
	fflush(stdout);
}

static int
on_input(int fd, uint32_t mask, void *data)
{
	struct drive *d = data;
	ssize_t n = read(fd, d->line + d->used, sizeof(d->line) - 1 - d->used);
	if (n <= 0 || !(mask & WL_EVENT_READABLE)) {
		/* The test has gone: the compositor goes too. */
		weston_compositor_exit(d->compositor);
		return 0;
	}
	d->used += (size_t)n;
	d->line[d->used] = '\0';
	char *end;
	while ((end = strchr(d->line, '\n'))) {
		*end = '\0';
		run(d, d->line);
		d->used -= (size_t)(end + 1 - d->line);
		memmove(d->line, end + 1, d->used + 1);
	}
	if (d->used == sizeof(d->line) - 1)
		d->used = 0; /* no command is that long */
	return 0;
}

WL_EXPORT int
wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	(void)argc;
	(void)argv;
	struct drive *d = calloc(1, sizeof *d);
	if (!d)
		return -1;
	d->compositor = compositor;
	d->surface_created.notify = on_surface_created;
	wl_signal_add(&compositor->create_surface_signal, &d->surface_created);
	weston_seat_init(&d->seat, compositor, "drive");
	if (weston_seat_init_keyboard(&d->seat, NULL) < 0 || weston_seat_init_pointer(&d->seat) < 0)
		return -1;
	struct wl_event_loop *loop = wl_display_get_event_loop(compositor->wl_display);
	if (!wl_event_loop_add_fd(loop, STDIN_FILENO, WL_EVENT_READABLE, on_input, d))
		return -1;
	return 0;
}
