package {{PACKAGE}};

import net.minecraft.core.BlockPos;
import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.BlockHitResult;
import net.minecraft.world.phys.HitResult;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.getCooldowns().isOnCooldown(@cooldownKey(stack))) {
            return;
        }
        HitResult hit = player.pick({{RANGE}}, 1.0F, false);
        if (hit.getType() != HitResult.Type.BLOCK) {
            return;
        }
        BlockPos landing = ((BlockHitResult) hit).getBlockPos().above();
        if (player.level() instanceof ServerLevel serverLevel) {
            boolean particles = {{PARTICLE}};
            if (particles) {
                serverLevel.sendParticles(ParticleTypes.PORTAL, player.getX(), player.getY() + 1.0, player.getZ(), 40, 0.5, 1.0, 0.5, 0.1);
            }
            player.teleportTo(landing.getX() + 0.5, landing.getY(), landing.getZ() + 0.5);
            player.fallDistance = 0.0F;
            if (particles) {
                serverLevel.sendParticles(ParticleTypes.PORTAL, landing.getX() + 0.5, landing.getY() + 1.0, landing.getZ() + 0.5, 40, 0.5, 1.0, 0.5, 0.1);
            }
            serverLevel.playSound(null, landing, SoundEvents.ENDERMAN_TELEPORT, SoundSource.PLAYERS, 1.0F, 1.0F);
            int cooldown = {{COOLDOWN}};
            if (cooldown > 0) {
                player.getCooldowns().addCooldown(@cooldownKey(stack), cooldown);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
