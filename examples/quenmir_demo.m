% QUENMIR_DEMO  Solve three chain problems with quenmir's residuals and derivatives.
%
%   quenmir_demo()
%   files = quenmir_demo(outdir, bodies)
%
% Prints every step of the pose recovery, one summary of each elastic
% solve (the Newton solver's own progress lines only on solves longer than
% about 2 s: opts.verbose) and writes a before/after picture of each into
% outdir (default ./quenmir-demo).
%
% 1. Pose recovery: a valid chain of `bodies` (default 20) bodies is disturbed
%    and restored by Gauss-Newton steps on all 6N+3 residuals.
% 2. Elastic chain at rest: the chain's tip is moved to a new target and the
%    chain settles where its bending and contact energy is least, with the
%    joints, the clamp and the anchor held exactly (Newton-KKT with exact
%    second derivatives, solve_elastic_newton).
% 3. The same for a long chain (1000 bodies; 60 when bodies < 20), its tip
%    moved across the chain's axis by 15% of its length.
%
% Needs the compiled functions and the toolbox on the load path
% (addpath build/module and toolbox, or pkg load quenmir).
function files = quenmir_demo(outdir, bodies)
  if (nargin < 1 || isempty(outdir))
    outdir = fullfile(pwd(), 'quenmir-demo');
  end
  if (nargin < 2)
    bodies = 20;
  end
  if (exist('quenmir') ~= 3)
    error('quenmir_demo: the module quenmir.mex is not on the load path; addpath its folder (build/module) first');
  end
  if (~exist(outdir, 'dir'))
    mkdir(outdir);
  end
  if (is_octave())
    % gnuplot renders without a display; Octave's other toolkits need one.
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end

  fprintf('== Gradient check: central differences through apply_chain_step, 7 bodies\n');
  probe = apply_chain_step(chain_build(7, struct('contactStrength', 0.5, 'contactWidth', 1.5)), ...
                            chain_disturbance(7, 0.1, 0.1));
  chain_check_gradients(probe, true);

  N = bodies;
  fprintf('\n== Problem 1: pose recovery, %d bodies, %d residuals, %d coordinates\n', N, 6*N + 3, 6*N);
  reference = chain_build(N);
  disturbed = apply_chain_step(reference, chain_disturbance(N, 0.05, 0.3));
  fprintf('  every body of the valid chain moved by up to 0.3 (rod length 1) and turned by up to 0.05 rad\n');
  [recovered, recovery] = solve_pose_recovery(disturbed);
  history = recovery.history;
  moved = recovered.bodyPose(1:3, :) - reference.bodyPose(1:3, :);
  fprintf('  converged in %d Gauss-Newton steps; origins within %.1e of the valid chain\n', ...
          numel(history) - 1, max(abs(moved(:))));
  if (history(end) > 1e-10)
    error('quenmir_demo: pose recovery stalled at |c| = %.2e', history(end));
  end
  files{1} = fullfile(outdir, 'problem1_pose_recovery.png');
  chain_picture(files{1}, 'Problem 1: pose recovery by Gauss-Newton on all residuals', ...
                 disturbed, sprintf('disturbed: |c| = %.2e', history(1)), ...
                 recovered, sprintf('after %d steps: |c| = %.1e (grey: original)', numel(history) - 1, history(end)), ...
                 reference);

  fprintf('\n== Problem 2: elastic chain at rest, %d bodies\n', N);
  kappa = 1;
  rest = chain_build(N, struct('contactStrength', 0.02, 'contactWidth', 1.5));
  target = rest.anchorTarget + [2; 2; 2];
  fprintf('  springs: bend angles, kappa = %g; contact k = %g, width %g; tip target moved by (2, 2, 2)\n', ...
          kappa, rest.contactStrength, rest.contactWidth);
  [settled, info] = solve_elastic_newton(rest, target, struct('kappa', kappa));
  cols = chain_columns(N);
  c = chain_constraints(settled);
  if (~info.converged || any(info.meritChange >= 0) || norm(c(cols.hard), inf) > 1e-10)
    error('quenmir_demo: the Newton solve did not converge with a falling merit onto the hard constraints');
  end
  fprintf('  equilibrium: bending energy %.6f, contact energy %.6f (at rest: contact %.6f)\n', ...
          kappa / 2 * sum(c(cols.bend) .^ 2), chain_contact_energy(settled), chain_contact_energy(rest));
  fprintf('  Newton steps per stage %s; KKT residual %.1e; hard residual %.1e\n', ...
          mat2str(info.steps), info.kkt(end), norm(c(cols.hard), inf));
  if (is_octave())
    fprintf('  cross-check with Octave''s sqp from the same start (module gradients pulled back to sqp''s x):\n');
    [~, bySqp] = solve_elastic_sqp(rest, target, struct('kappa', kappa));
    fprintf('  %s\n', bySqp.exitMeaning);
    fprintf('  sqp after %d iterations: energy %.10f, |c_hard| = %.1e, relative KKT residual %.1e\n', ...
            bySqp.iterations, bySqp.energy, bySqp.hardNorm, bySqp.kkt);
    fprintf('  (the energy is not convex: sqp''s path may settle in another local equilibrium)\n');
  end
  shown = rest;
  shown.anchorTarget = target;
  files{2} = fullfile(outdir, 'problem2_elastic_equilibrium.png');
  chain_picture(files{2}, 'Problem 2: elastic chain, tip moved to the red star', ...
                 shown, 'at rest, before the tip moves', ...
                 settled, sprintf('equilibrium: E = %.4f (grey: at rest)', info.energy(end)), rest);

  % A long chain: the tip moves across the chain's axis by 15% of the
  % distance from the clamp, and the whole chain bends.  The rest angles
  % are shifted (chain_prestress) so that the chain as built is at rest.
  long = 1000;
  if (bodies < 20)
    long = 60;   % the quick run (CTest)
  end
  fprintf('\n== Problem 3: a long elastic chain, %d bodies, by Newton-KKT with exact second derivatives\n', long);
  [rest, forces] = chain_prestress(chain_build(long, struct('contactStrength', 0.02, 'contactWidth', 0.5)), kappa);
  tip = rest.contactSiteB(:, 1);
  span = tip - rest.bodyPose(1:3, long);
  across = [1; 1; 1] - sum([1; 1; 1] .* span) / sum(span .^ 2) * span;
  target = tip + 0.15 * norm(span) * across / norm(across);
  fprintf('  tip moved by %.1f (15%% of |tip - clamp| = %.1f) across the chain''s axis\n', ...
          0.15 * norm(span), norm(span));
  [settled, info] = solve_elastic_newton(rest, target, struct('kappa', kappa, 'multipliers', forces, 'verbose', false));
  if (~info.converged)
    error('quenmir_demo: the long chain did not converge: %s', info.message);
  end
  fprintf('  Newton steps per stage %s in %.1f s; KKT residual %.1e; energy %.6f -> %.6f\n', ...
          mat2str(info.steps), info.seconds.total, info.kkt(end), info.energy(1), info.energy(end));
  shown = rest;
  shown.anchorTarget = target;
  files{3} = fullfile(outdir, 'problem3_long_chain.png');
  chain_picture(files{3}, sprintf('Problem 3: %d bodies, tip moved across the axis by 15%% of its length', long), ...
                 shown, 'at rest, before the tip moves', ...
                 settled, sprintf('equilibrium after %d Newton steps (grey: at rest)', sum(info.steps)), rest);

  fprintf('\nPictures:\n');
  for k = 1:numel(files)
    written = dir(files{k});
    if (isempty(written) || written.bytes == 0)
      error('quenmir_demo: no picture was written to %s', files{k});
    end
    fprintf('  %s\n', files{k});
  end
end

function yes = is_octave()
  yes = exist('OCTAVE_VERSION', 'builtin') ~= 0;
end
