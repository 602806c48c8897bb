function kkt_host_benchmark(moduleDir, toolboxDir, counts)
% KKT_HOST_BENCHMARK  One Newton step's linear algebra in Octave, today's
%   sparse path against quenmir_kkt, beside the evaluation of the same step.
%
%   kkt_host_benchmark(moduleDir, toolboxDir) needs the four modules in
%   moduleDir and the toolbox in toolboxDir. For every N (default 1e3, 1e4,
%   1e5) the chain of the scaling benchmark (chain_build, chain_prestress,
%   the anchor target moved) is taken two steps by solve_elastic_newton, and
%   at that pose, with the solver's multipliers, the fastest of a few rounds
%   is printed for:
%     evaluation   quenmir, quenmir_hessian and the compiled step (apply_chain_step)
%     sparse path  the Newton solver's KKT matrix from sparse() (with the
%                  pattern it checks), its banded backslash (bandden as the
%                  solver sets it), the normal step of its curvature test
%     quenmir_kkt  one call: G and H evaluated inside, assembly, factorisation,
%                  inertia, solve and backward error
%   and the ratios the targets are stated in.
  if nargin < 3
    counts = [1000 10000 100000];
  end
  addpath(moduleDir);
  addpath(toolboxDir);
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'tests', 'octave'));  % kkt_solver_system, kkt_chain_inputs
  addpath(fullfile(here, '..', 'scaling'));              % scaling_problem
  rounds = 3;
  printf('\nfastest of %d rounds, seconds; one Newton step at a pose two steps into a solve\n', rounds);
  printf('%7s | %8s %8s %8s %8s | %8s %8s %8s %8s | %8s %8s %8s | %6s %6s\n', 'N', 'quenmir', 'hessian', ...
         'step', 'eval', 'sparse()', 'K \ b', 'normal', 'path', 'kkt', 'be kkt', 'be \', 'kkt/ev', 'kkt/\');
  for N = counts
    [rest, target, y0] = scaling_problem(N);
    [chain, info] = solve_elastic_newton(rest, target, struct('stages', 1, 'maxSteps', 2, 'verbose', false, ...
                                                              'multipliers', y0));
    kappa = 1;
    scale = kappa + 2 * chain.contactStrength / chain.contactWidth ^ 2;
    tau = 1e-8 * scale;
    delta = 1e-12 / scale;
    args = kkt_chain_inputs(chain);
    cols = chain_columns(N);
    y = info.multipliers;
    [c, G, g] = quenmir(args{:});
    lambda = zeros(6 * N + 3, 1);
    lambda(cols.bend) = kappa * c(cols.bend);
    lambda(cols.hard) = y;
    dq = 1e-6 * cos(1:6 * N).';
    best = inf(1, 9);
    for r = 1:rounds
      t = tic(); [c, G, g] = quenmir(args{:}); best(1) = min(best(1), toc(t));
      t = tic(); H = quenmir_hessian(args{:}, lambda, 1); best(2) = min(best(2), toc(t));
      t = tic(); moved = apply_chain_step(chain, dq); best(3) = min(best(3), toc(t)); %#ok<NASGU>
      % Today's path: the matrix from sparse(), its pattern checked, the
      % banded backslash, the normal step of the curvature test.
      t = tic();
      [K, rhs, ~, order] = kkt_solver_system(chain, y, kappa, tau, delta);
      Kp = K(order, order);
      [i, j] = find(Kp);
      bandwidth = max(abs(i - j));
      density = numel(i) / (size(Kp, 1) * (2 * bandwidth + 1));
      best(4) = min(best(4), toc(t));
      previous = spparms('bandden');
      spparms('bandden', 0.9 * density);
      t = tic(); xp = Kp \ rhs(order); best(5) = min(best(5), toc(t));
      spparms('bandden', previous);
      Gh = G(:, cols.hard);
      t = tic(); normal = -Gh * ((Gh.' * Gh) \ c(cols.hard)); best(6) = min(best(6), toc(t)); %#ok<NASGU>
      t = tic();
      [dqk, yk, inertia, be, report] = quenmir_kkt(args{:}, lambda, kappa, tau, delta, rhs);
      best(7) = min(best(7), toc(t));
    end
    xo = zeros(size(rhs));
    xo(order) = xp;
    backward = @(x) norm(K * x - rhs, inf) / (norm(K, inf) * norm(x, inf) + norm(rhs, inf));
    evaluation = best(1) + best(2) + best(3);
    path = best(4) + best(5) + best(6);
    printf('%7d | %8.4f %8.4f %8.4f %8.4f | %8.4f %8.4f %8.4f %8.4f | %8.4f %8.1e %8.1e | %6.2f %6.3f\n', N, ...
           best(1), best(2), best(3), evaluation, best(4), best(5), best(6), path, best(7), ...
           backward([dqk; yk]), backward(xo), best(7) / evaluation, best(7) / best(5));
    printf('        inertia %s (want [%d %d 0]), merges %d, fallback %d, minPivot %.2g, maxGrowth %.3g\n', ...
           mat2str(inertia), 6 * N, 3 * N + 6, report.merges, report.fallback, report.minPivot, report.maxGrowth);
  end
  printf(['kkt/ev: quenmir_kkt over quenmir + quenmir_hessian + step (a step with quenmir_kkt no longer ' ...
          'calls quenmir_hessian);\nkkt/\\: quenmir_kkt (evaluation and assembly included) over the banded ' ...
          'backslash alone.\n']);
end
