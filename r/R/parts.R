# kernel_mode(workers = N): kernestim in parts (the companion library's
# ranked candidates, the densities that may be the largest, its choice). The
# candidates are the values kernestim's bounded search cannot rule out, each
# with a bound on its density, listed by decreasing bound by one library call
# (in a child process for a large sample, see interruptible()) that refines
# less the more processes will share the densities. Their densities, most of
# the work on flat samples, are taken in slices in list order: this process
# computes the first slice (where the largest density usually is), then N
# forked processes take the other slices in turn (slice j to process j mod
# N), each stopping at a slice whose first bound is below the largest density
# it knows of (the first slice's or its own). The proof that this skips no
# candidate of the largest density D is beside valdor_ranked_densities
# (r/src/init.cpp) and in valdor_extra.h: a candidate skipped has a bound,
# so a density, below a density found, or a NaN one, which never wins. The
# choice, valdor_kernel_pick over the densities computed (in any order), is
# then kernestim's: it starts from the smallest index of the list, computed
# too, and takes the first index of density D, all of them computed. So the
# result is the single call's to the last bit. Without fork() this process computes the slices in turn. Between two
# slices R takes a user interrupt, and leaving the wait for the processes
# ends them (in_children()).

# Slices per process, so that a process whose slices are skipped early does
# not leave the others the rest of the work.
slices_per_worker <- 4L

# (bandwidth, mode) as kernestim writes them, for a sample without NA.
kernel_in_parts <- function(values, bandwidth, workers) {
    n <- length(values)
    if (bandwidth == 0) bandwidth <- .C(C_valdor_bandwidth, values, n, h = 0, NAOK = TRUE)$h
    ranked <- interruptible(function() ranked_list(values, bandwidth, workers), n)
    k <- length(ranked) %/% 2L
    indices <- as.integer(ranked[seq_len(k)])
    bounds <- ranked[k + seq_len(k)]
    slice <- as.integer(min(.C(C_valdor_density_slice, n, length = 0L)$length,
                            max(1L, ceiling(k / (slices_per_worker * workers)))))
    first <- ranked_densities(values, bandwidth, indices, bounds, slice, -Inf, limit = slice)
    computed <- first$computed
    densities <- first$densities
    rest <- if (length(computed) < k) seq.int(length(computed) + 1L, k) else integer()
    if (length(rest) > 0L && !(bounds[rest[[1L]]] < first$best)) {
        found <- if (workers > 1L && .Platform$OS.type == "unix") {
            # Slice j of the rest to process j mod N: each takes a share of every part of the list.
            owner <- ((seq_along(rest) - 1L) %/% slice) %% min(workers, ceiling(length(rest) / slice))
            shares <- split(rest, owner)
            parts <- in_children(lapply(shares, function(share) {
                force(share)
                function() {
                    r <- ranked_densities(values, bandwidth, indices[share], bounds[share], slice, first$best)
                    c(length(r$computed), r$densities)
                }
            }))
            list(positions = unlist(Map(function(share, part) share[seq_len(part[[1L]])], shares, parts),
                                    use.names = FALSE),
                 densities = unlist(lapply(parts, function(part) part[-1L]), use.names = FALSE))
        } else {
            r <- ranked_densities(values, bandwidth, indices[rest], bounds[rest], slice, first$best)
            list(positions = rest[r$computed], densities = r$densities)
        }
        computed <- c(computed, found$positions)
        densities <- c(densities, found$densities)
    }
    # kernestim's choice starts from its smallest index, whose density, NaN
    # included, then decides what beats it; so that index is computed too.
    lowest <- which.min(indices)
    if (!lowest %in% computed) {
        computed <- c(computed, lowest)
        densities <- c(densities, ranked_densities(values, bandwidth, indices[lowest], Inf, 1L, -Inf)$densities)
    }
    index <- .C(C_valdor_pick, indices[computed], densities, length(computed), index = 0L, NAOK = TRUE)$index
    c(bandwidth, values[[index + 1L]])
}

# The ranked candidates for `sharers` processes: their 0-based indices, then
# their bounds, as one double vector (what a child process sends back).
ranked_list <- function(values, bandwidth, sharers) {
    r <- .C(C_valdor_candidates_ranked, values, length(values), bandwidth, as.integer(sharers),
            indices = integer(length(values)), bounds = double(length(values)), found = 0L, NAOK = TRUE)
    c(as.double(r$indices[seq_len(r$found)]), r$bounds[seq_len(r$found)])
}

# The densities of the candidates `indices` (bounds decreasing), `slice` at a
# time while the slice's first bound is not below the largest density known
# (`best` to start with), at most `limit` of them: the positions computed (a
# prefix), their densities and the largest density known after them.
ranked_densities <- function(values, bandwidth, indices, bounds, slice, best, limit = length(indices)) {
    k <- as.integer(min(limit, length(indices)))
    r <- .C(C_valdor_ranked_densities, values, length(values), bandwidth, indices, bounds, k, as.integer(slice),
            best = best, densities = double(k), computed = 0L, NAOK = TRUE)
    list(computed = seq_len(r$computed), densities = r$densities[seq_len(r$computed)], best = r$best)
}

# workers: a whole number of processes, at least 1.
as_workers <- function(workers, call) {
    if (!is.numeric(workers) || length(workers) != 1L || is.na(workers) || workers < 1 ||
        workers != floor(workers) || workers > .Machine$integer.max) {
        input_error("'workers' must be a whole number of processes, at least 1", call)
    }
    as.integer(workers)
}
