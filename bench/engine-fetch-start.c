/* A throwaway for bench/outage.sh, never part of the player: a start the way
 * the player made it before it fetched the stream itself, the engine opening
 * the http address on its own, with the player's engine arguments. Prints the
 * milliseconds from the play call to the engine's first time change, or
 * "none" after 20 s.
 * Usage: engine-fetch-start URL [extra engine argument...] */
#include <stdatomic.h>
#include <stdio.h>
#include <time.h>
#include <vlc/vlc.h>

static atomic_llong g_firstChange;

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static void on_time_changed(const struct libvlc_event_t *event, void *data)
{
    (void)event;
    (void)data;
    long long none = 0;
    atomic_compare_exchange_strong(&g_firstChange, &none, now_us());
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s URL [engine argument...]\n", argv[0]);
        return 2;
    }
    const char *args[16] = {"-I", "dumy", "--ignore-config", "--plugin-path=./plugins"};
    int count = 4;
    for (int i = 2; i < argc && count < 16; ++i)
        args[count++] = argv[i];
    libvlc_instance_t *instance = libvlc_new(count, args);
    if (!instance)
        return 1;
    libvlc_media_player_t *player = libvlc_media_player_new(instance);
    libvlc_event_attach(libvlc_media_player_event_manager(player), libvlc_MediaPlayerTimeChanged, on_time_changed,
                        NULL);
    libvlc_media_t *media = libvlc_media_new_location(instance, argv[1]);
    libvlc_media_player_set_media(player, media);
    const long long started = now_us();
    libvlc_media_player_play(player);
    while (atomic_load(&g_firstChange) == 0 && now_us() - started < 20000000) {
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, NULL);
    }
    const long long first = atomic_load(&g_firstChange);
    if (first)
        printf("%lld\n", (first - started) / 1000);
    else
        printf("none\n");
    fflush(stdout);
    libvlc_media_player_stop(player);
    libvlc_media_release(media);
    libvlc_media_player_release(player);
    libvlc_release(instance);
    return 0;
}
