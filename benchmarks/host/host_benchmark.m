function host_benchmark(moduleDir, helperDir, counts)
% HOST_BENCHMARK  quenmir inside Octave against the host floor, the call
%   overhead and a vectorised Octave implementation of the same outputs.
%
%   host_benchmark(moduleDir, helperDir) needs quenmir.mex in moduleDir and
%   quenmir_host_floor.mex and quenmir_call_overhead.mex in helperDir (both
%   built by CMake). For every N the four contenders run in interleaved rounds
%   (A B C D A B C D ...), each sample a batch of calls long enough to time;
%   every contender gets the same number of calls per batch;
%   the table shows the median time per call and the ratios.
  if nargin < 3
    counts = [5 100 10000 1000000];
  end
  addpath(moduleDir);
  addpath(helperDir);
  addpath(fileparts(mfilename('fullpath')));
  checkAgreement();

  names = {'quenmir', 'host floor', 'call overhead', 'vectorised'};
  printf('\nmedian time per call, microseconds\n');
  printf('%8s | %10s | %10s | %13s | %11s | %13s | %17s | %15s\n', 'N', names{:}, ...
         'quenmir/floor', 'quenmir/overhead', 'vectorised/quenmir');
  printf('%s\n', repmat('-', 1, 124));
  for n = counts
    args = host_chain_inputs(n);
    % Every contender runs the same number of calls per sample, about 20 ms
    % of quenmir, each sample after one untimed call: so every timed call
    % replaces the previous result of the same contender, as in a user's
    % loop, and all meet the host's allocator in the same state. (From about
    % 100 MB of outputs, N = 1e6, every call gets fresh pages from the
    % system anyway, and the untimed call is skipped.)
    count = max(1, round(0.02 / max(timeBatch(1, 1, args, false), 1e-7)));
    warm = n < 1000000;
    rounds = 15 - 10 * (n >= 1000000);
    samples = zeros(rounds, 4);
    for r = 1:rounds
      for c = 1:4
        samples(r, c) = timeBatch(c, count, args, warm) / count;
      end
    end
    t = median(samples, 1) * 1e6;
    printf('%8d | %10.2f | %10.2f | %13.2f | %11.2f | %13.2f | %17.2f | %15.1f\n', ...
           n, t(1), t(2), t(3), t(4), t(1) / t(2), t(1) / t(3), t(4) / t(1));
    clear args;
  end
  printf(['targets: quenmir/floor <= 1.1 at N = 1e6, <= 1.2 at 1e4, <= 1.3 at 100; ' ...
          'quenmir/overhead <= 1.2 at N = 5; vectorised/quenmir >= 30 at N = 100\n']);
end

% Seconds for `count` calls of contender c, the calls written out directly so
% that every contender pays the same loop and argument expansion; with warm,
% one untimed call first.
function seconds = timeBatch(c, count, a, warm)
  switch c
    case 1
      if warm, [x, y, z] = quenmir(a{:}); end
      t0 = tic;
      for k = 1:count
        [x, y, z] = quenmir(a{:});
      end
      seconds = toc(t0);
    case 2
      if warm, [x, y, z] = quenmir_host_floor(a{:}); end
      t0 = tic;
      for k = 1:count
        [x, y, z] = quenmir_host_floor(a{:});
      end
      seconds = toc(t0);
    case 3
      if warm, [x, y, z] = quenmir_call_overhead(a{:}); end
      t0 = tic;
      for k = 1:count
        [x, y, z] = quenmir_call_overhead(a{:});
      end
      seconds = toc(t0);
    case 4
      if warm, [x, y, z] = chain_vectorised(a{:}); end
      t0 = tic;
      for k = 1:count
        [x, y, z] = chain_vectorised(a{:});
      end
      seconds = toc(t0);
  end
end

% The vectorised code is an independent implementation: it must agree with
% quenmir to rounding, and the floor must create outputs like quenmir's.
function checkAgreement()
  worst = 0;
  for n = [1 2 3 4 5 7 40]
    a = host_chain_inputs(n, n);
    [v1, g1, c1] = quenmir(a{:});
    [v2, g2, c2] = chain_vectorised(a{:});
    worst = max([worst, max(abs(v1 - v2)), max(max(abs(full(g1 - g2)))), max(abs(c1 - c2))]);
    % (The floor writes the core's fixed pattern; the core benchmark checks
    % its row indices and column starts against evaluateChain.)
    [v3, g3, c3] = quenmir_host_floor(a{:});
    if ~isequal(size(v3), size(v1)) || ~isequal(size(g3), size(g1)) || nzmax(g3) ~= nzmax(g1) ...
       || ~isequal(size(c3), size(c1))
      error('host floor: outputs unlike those of quenmir at N = %d', n);
    end
  end
  printf('vectorised Octave vs quenmir, N = 1 .. 40: largest difference %.3g\n', worst);
  if worst > 1e-12
    error('vectorised Octave and quenmir disagree by %.3g', worst);
  end
end
