/* Preloaded into the player by bench/run.sh and by the end-to-end tests:
 * timestamps, without touching the player, each call that starts or stops
 * playback and each time-changed event the engine delivers. Lines appended to
 * $QUORVANE_BENCH_PROBE:
 *   P <play#> <wall-clock us>
 *   S <play#> <wall-clock us>      (a stop of playback)
 *   T <play#> <wall-clock us> <new playback time ms>
 *   C <wall-clock us>              (a connection begun to port 8000)
 * Wall-clock time so the shell ($EPOCHREALTIME) can compare with its clicks. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vlc/vlc.h>

#define MAX_WRAPPED 8

struct wrapped {
    libvlc_callback_t callback;
    void *data;
};

static struct wrapped g_wrapped[MAX_WRAPPED];
static atomic_int g_wrappedCount;
static atomic_long g_plays;

static long long now_us(void)
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (long long)tv.tv_sec * 1000000 + tv.tv_usec;
}

static int g_fd = -1;

__attribute__((constructor)) static void open_probe_file(void)
{
    const char *path = getenv("QUORVANE_BENCH_PROBE");
    if (path)
        g_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static void emit(const char *line, int length)
{
    if (g_fd >= 0 && length > 0)
        (void)!write(g_fd, line, (size_t)length); /* one write per line: lines never interleave */
}

static void on_time_changed(const struct libvlc_event_t *event, void *slot)
{
    char line[96];
    int n = snprintf(line, sizeof line, "T %ld %lld %lld\n", atomic_load(&g_plays), now_us(),
                     (long long)event->u.media_player_time_changed.new_time);
    emit(line, n);
    const struct wrapped *w = &g_wrapped[(long)slot];
    w->callback(event, w->data);
}

int libvlc_event_attach(libvlc_event_manager_t *manager, libvlc_event_type_t type,
                        libvlc_callback_t callback, void *data)
{
    static int (*real)(libvlc_event_manager_t *, libvlc_event_type_t, libvlc_callback_t, void *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "libvlc_event_attach");
    if (type == libvlc_MediaPlayerTimeChanged) {
        int slot = atomic_fetch_add(&g_wrappedCount, 1);
        if (slot < MAX_WRAPPED) {
            g_wrapped[slot].callback = callback;
            g_wrapped[slot].data = data;
            return real(manager, type, on_time_changed, (void *)(long)slot);
        }
    }
    return real(manager, type, callback, data);
}

int libvlc_media_player_play(libvlc_media_player_t *player)
{
    static int (*real)(libvlc_media_player_t *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "libvlc_media_player_play");
    char line[64];
    int n = snprintf(line, sizeof line, "P %ld %lld\n", atomic_fetch_add(&g_plays, 1) + 1, now_us());
    emit(line, n);
    return real(player);
}

void libvlc_media_player_stop(libvlc_media_player_t *player)
{
    static void (*real)(libvlc_media_player_t *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "libvlc_media_player_stop");
    char line[64];
    int n = snprintf(line, sizeof line, "S %ld %lld\n", atomic_load(&g_plays), now_us());
    emit(line, n);
    real(player);
}

/* Each request of the player's fetcher begins with a connection of its own. */
int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    static int (*real)(int, const struct sockaddr *, socklen_t);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "connect");
    if (address && length >= sizeof(struct sockaddr_in) && address->sa_family == AF_INET &&
        ntohs(((const struct sockaddr_in *)address)->sin_port) == 8000) {
        char line[48];
        int n = snprintf(line, sizeof line, "C %lld\n", now_us());
        emit(line, n);
    }
    return real(fd, address, length);
}
