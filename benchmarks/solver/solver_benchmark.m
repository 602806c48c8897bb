% SOLVER_BENCHMARK  One case of the solver benchmark: a solve and its cost in evaluations.
%
%   solver_benchmark(N, family, move, cacheDir)
%
% family: a family of the solver suite (suite_chain: 'coil', 'helix',
% 'straight', 'contact') with the tip moved by `move` of the contour length
% (suite_target), or 'own' (the scaling benchmark's chain_build family,
% scaling_problem, with its 15% move and its prestress multipliers).  The
% solve uses solve_elastic_newton's default options.  One evaluation is a
% call of quenmir, quenmir_hessian and quenmir_step at the start, timed in
% the same run (the median of several); the time to solution in
% evaluations is the solve's seconds over it.  Prints one line beginning
% with 'ROW': N | case | status | verified | Newton steps | trial steps |
% factorisations | seconds | evaluation s | evaluations.  Trial steps and
% factorisations are '-' where the solver does not report them.
function solver_benchmark(N, family, move, cacheDir)
  warning('off', 'all');
  if (nargin < 4)
    cacheDir = '';
  end
  options = struct('verbose', 0);
  if (strcmp(family, 'own'))
    [rest, target, y0] = scaling_problem(N, cacheDir);
    options.multipliers = y0;
    name = 'own 15%';
  else
    rest = suite_chain(family, N, 1);
    target = suite_target(rest, move, 1);
    name = sprintf('%s %g%%', family, 100 * move);
  end
  evaluation = evaluation_seconds(rest);
  t = tic();
  [settled, info] = solve_elastic_newton(rest, target, options);
  seconds = toc(t);
  v = verify_equilibrium(settled, target, 1);
  good = v.hard <= 1e-10 * N && v.tip <= 1e-10 * N && v.dualRelative <= 1e-8;
  fprintf('ROW %d | %s | %s | %d | %d | %s | %s | %.2f | %.4f | %.0f\n', N, name, info.status, good, ...
          info.iterations, count_of(info, 'trialSteps'), count_of(info, 'factorisations'), seconds, evaluation, ...
          seconds / evaluation);
end

function text = count_of(info, field)
  text = '-';
  if (isfield(info, field))
    text = sprintf('%d', info.(field));
  end
end

% One evaluation: quenmir, quenmir_hessian and quenmir_step at the chain's
% pose, the median of five after one warm-up.
function seconds = evaluation_seconds(chain)
  N = chain.bodyCount;
  names = {'contactStrength', 'contactWidth', 'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', ...
           'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', 'restAngleB', 'restAngleC', ...
           'anchorTarget', 'clampDirections'};
  args = [{N, 6 * N + 3, 6}, cellfun(@(f) chain.(f), names, 'UniformOutput', false)];
  lambda = ones(6 * N + 3, 1);
  dq = 1e-3 * ones(6 * N, 1);
  times = zeros(1, 6);
  for k = 1:6
    t = tic();
    [c, G, g] = quenmir(args{:});
    H = quenmir_hessian(args{:}, lambda, 1);
    [a, b, cc, d, e, f, h, p] = quenmir_step(N, chain.axisA, chain.axisB, chain.axisC, chain.distalOffset, ...
                                             chain.proximalOffset, chain.contactSiteA, chain.contactSiteB, ...
                                             chain.bodyPose, dq);
    times(k) = toc(t);
  end
  seconds = median(times(2:end));
end
