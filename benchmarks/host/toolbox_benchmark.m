% TOOLBOX_BENCHMARK  Times of the toolbox functions at growing N, figures only.
%
%   toolbox_benchmark(moduleDir, toolboxDir)
%   toolbox_benchmark(moduleDir, toolboxDir, sizes)
%
% Prints, for every N in sizes (default [1e3 1e4 1e5]): chain_check,
% apply_chain_step (compiled quenmir_step and its Octave form),
% chain_pullback and chain_pullback_hessian (medians of repeated calls),
% then the pose recovery of a disturbed chain with each linear solver of
% solve_pose_recovery: steps, total time, the final |c|, and how far the
% two solvers' first steps differ.  No thresholds: a benchmark, not a test.
function toolbox_benchmark(moduleDir, toolboxDir, sizes)
  if (nargin < 3)
    sizes = [1e3 1e4 1e5];
  end
  addpath(moduleDir);
  addpath(toolboxDir);
  fprintf('%8s %10s %12s %12s %12s %12s   (median ms; check in us)\n', 'N', 'check', 'step', 'step Octave', ...
          'pullback', 'pb Hessian');
  for N = sizes
    chain = apply_chain_step(chain_build(N), chain_disturbance(N, 0.01, 0.1));
    dq = chain_disturbance(N, 0.3, 0.2);
    [~, G, g] = chain_constraints(chain);
    H = G * G.';   % the pattern and size of a Hessian; the values do not matter for the time
    check = median_time(@() chain_check(chain), 50) * 1e6;
    step = median_time(@() apply_chain_step(chain, dq), 9) * 1e3;
    octave = median_time(@() apply_chain_step(chain, dq, 'octave'), 5) * 1e3;
    pullback = median_time(@() chain_pullback(dq, G), 5) * 1e3;
    hessian = median_time(@() chain_pullback_hessian(dq, H, g), 5) * 1e3;
    fprintf('%8d %10.1f %12.2f %12.2f %12.2f %12.2f\n', N, check, step, octave, pullback, hessian);
  end

  fprintf('\npose recovery from rotations of 0.01 rad and translations of 0.1 per body\n');
  fprintf('%8s %8s %6s %10s %10s %12s %14s\n', 'N', 'solver', 'steps', 'total s', 's / step', 'final |c|', 'first dq diff');
  for N = sizes
    reference = chain_build(N);
    disturbed = apply_chain_step(reference, chain_disturbance(N, 0.01, 0.1));
    [c, G] = chain_constraints(disturbed);
    n = 6 * N;
    mu = 0.3 * full(max(abs(diag(G * G.'))));
    viaNormal = -((G * G.' + mu * speye(n)) \ (G * c));
    viaQr = -([G.'; sqrt(mu) * speye(n)] \ [c; zeros(n, 1)]);
    difference = norm(viaNormal - viaQr) / norm(viaQr);
    for solver = {'normal', 'qr'}
      started = tic;
      [~, report] = solve_pose_recovery(disturbed, struct('solver', solver{1}, 'verbose', false));
      history = report.history;
      total = toc(started);
      steps = numel(history) - 1;
      fprintf('%8d %8s %6d %10.2f %10.3f %12.2e %14.1e   %s\n', N, solver{1}, steps, total, total / steps, ...
              history(end), difference, report.status);
    end
  end
end

function t = median_time(f, repeats)
  f();   % warm up
  times = zeros(1, repeats);
  for k = 1:repeats
    started = tic;
    f();
    times(k) = toc(started);
  end
  t = median(times);
end
