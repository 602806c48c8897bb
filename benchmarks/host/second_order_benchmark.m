function second_order_benchmark(moduleDir, toolboxDir, counts)
% SECOND_ORDER_BENCHMARK  quenmir_hessian and the compiled step inside Octave,
%   each against one quenmir call on the same chain.
%
%   second_order_benchmark(moduleDir, toolboxDir) needs quenmir.mex,
%   quenmir_hessian.mex and quenmir_step.mex in moduleDir and the toolbox
%   (apply_chain_step, chain_build) in toolboxDir. For every N the contenders
%   run in interleaved rounds, each sample a batch of calls long enough to
%   time; the table shows median times per call and two ratios:
%     per entry: (quenmir_hessian time / its stored entries) over
%                (quenmir time / the stored entries of G)
%     step:      apply_chain_step time over one quenmir call
  if nargin < 3
    counts = [100 10000 100000];
  end
  addpath(moduleDir);
  addpath(toolboxDir);
  addpath(fileparts(mfilename('fullpath')));

  printf('\nmedian time per call, microseconds\n');
  printf('%8s | %10s | %15s | %16s | %10s | %10s | %15s | %10s\n', 'N', 'quenmir', 'quenmir_hessian', ...
         'apply_chain_step', 'nnz G', 'nnz H', 'per-entry ratio', 'step ratio');
  printf('%s\n', repmat('-', 1, 116));
  for n = counts
    args = host_chain_inputs(n);
    lambda = sin(1:6 * n + 3).';
    chain = chain_build(n);
    dq = 1e-3 * cos(1:6 * n).';
    [~, G, ~] = quenmir(args{:});
    H = quenmir_hessian(args{:}, lambda, 1);
    count = max(1, round(0.02 / max(timeBatch(1, 1, args, lambda, chain, dq), 1e-7)));
    rounds = 15;
    samples = zeros(rounds, 3);
    for r = 1:rounds
      for c = 1:3
        samples(r, c) = timeBatch(c, count, args, lambda, chain, dq) / count;
      end
    end
    t = median(samples, 1) * 1e6;
    perEntry = (t(2) / nzmax(H)) / (t(1) / nzmax(G));
    printf('%8d | %10.1f | %15.1f | %16.1f | %10d | %10d | %15.2f | %10.2f\n', ...
           n, t(1), t(2), t(3), nzmax(G), nzmax(H), perEntry, t(3) / t(1));
  end
  printf('targets at N = 1e4: per-entry ratio <= 1.3; step ratio <= 1.0\n');
end

% Seconds for `count` calls of contender c, each batch after one untimed call.
function seconds = timeBatch(c, count, a, lambda, chain, dq)
  switch c
    case 1
      [x, y, z] = quenmir(a{:});
      t0 = tic;
      for k = 1:count
        [x, y, z] = quenmir(a{:});
      end
      seconds = toc(t0);
    case 2
      H = quenmir_hessian(a{:}, lambda, 1);
      t0 = tic;
      for k = 1:count
        H = quenmir_hessian(a{:}, lambda, 1);
      end
      seconds = toc(t0);
    case 3
      moved = apply_chain_step(chain, dq);
      t0 = tic;
      for k = 1:count
        moved = apply_chain_step(chain, dq);
      end
      seconds = toc(t0);
  end
end
