// Stands in front of the C library's pthread_create for the whole test binary (the framework's
// threads, std::thread and the program's own threads alike): every thread runs through a
// trampoline that counts it when it ends within the test that started it.
#define _GNU_SOURCE
#include "ThreadStarts.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*CreateFunction) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);

static atomic_uint generation;
static atomic_uint finishedInGeneration;

struct Start
{
    void* (*routine) (void*);
    void* argument;
    unsigned generation;
};

static void* Trampoline (void* data)
{
    struct Start start = *(struct Start*) data;
    free (data);
    void* result = start.routine (start.argument);
    if (atomic_load (&generation) == start.generation)
        atomic_fetch_add (&finishedInGeneration, 1);
    return result;
}

static _Atomic (CreateFunction) realCreate;

int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*), void* argument)
{
    CreateFunction real = atomic_load (&realCreate);
    if (real == NULL)
    {
        // POSIX's way from a data pointer to a function pointer, which ISO C has no cast for.
        void* symbol = dlsym (RTLD_NEXT, "pthread_create");
        memcpy (&real, &symbol, sizeof real);
        atomic_store (&realCreate, real);
    }
    if (real == NULL)
    {
        fprintf (stderr, "pthread_create: the C library's function was not found\n");
        abort();
    }
    struct Start* start = malloc (sizeof (struct Start));
    if (start == NULL)
        return real (thread, attributes, routine, argument);
    start->routine = routine;
    start->argument = argument;
    start->generation = atomic_load (&generation);
    const int failure = real (thread, attributes, Trampoline, start);
    if (failure != 0)
        free (start);
    return failure;
}

void tandrel_thread_starts_begin_test (void)
{
    atomic_fetch_add (&generation, 1);
    atomic_store (&finishedInGeneration, 0);
}

unsigned tandrel_thread_starts_finished_in_test (void)
{
    return atomic_load (&finishedInGeneration);
}
