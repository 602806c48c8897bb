% HELIX_2000  A finely sampled helix of 2000 bodies (bend angles 0.0097 rad a body), built by
% chain_from_curve with its defaults, solves after a tip move of 5% of its length; the answer is
% checked apart from the solver, and within a bound of Newton steps (a solve whose stages are
% cut back as its steps crawl off saddle points takes several times as many).  Prints the
% figures docs/curves.md records.
function helix_2000()
  N = 2000;
  s = 0.01 * (0:N);
  points = [cos(s); sin(s); 0.25 * s];
  chain = chain_from_curve(points);
  rests = [chain.restAngleA, chain.restAngleB, chain.restAngleC];
  length_ = sum(sqrt(sum(diff(points, 1, 2) .^ 2, 1)));
  target = chain.anchorTarget + 0.05 * length_ * [1; 0; 0];
  tic;
  [settled, report] = solve_elastic_newton(chain, target, struct('verbose', false));
  seconds = toc;
  v = verify_equilibrium(settled, target, 1);
  printf('helix_2000: rest angles %.2g .. %.2g; converged %d in %d steps, %.1f s; |c_hard| %.1e, dual %.1e, tip %.1e\n', ...
         min(rests), max(rests), report.converged, report.iterations, seconds, v.hard, v.dualRelative, v.tip);
  assert(report.converged && v.hard < 1e-9 && v.dualRelative < 1e-8 && v.tip < 1e-9);
  assert(report.iterations <= 150);
end
